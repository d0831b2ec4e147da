// The settings: the defaults, the page controls as the master copy while the window runs, and the
// profile "ks.ini". Main thread only.
#pragma once

#include <cstdint>
#include <string>

// SetDefaults: every field at its default, with the drive and application scan.
void SetDefaults();
// SetDefaultFields: the defaults of the tests' parameters and the run options alone, without the
// scan and without touching a control (what SetDefaults starts with).
void SetDefaultFields();
// ReadControls: every control of the pages into its field; ShowSettings: every field into its
// control.
void ReadControls();
void ShowSettings();
// The limits and lists of the page controls that hold settings, as the notebook makes them (the
// count fields' lengths are the tests' own, runner/tests.h).
constexpr int kHanoiDigits = 2;
constexpr int kPathCharacters = 254;
extern const char* const kPauseList[41];  // "0.0" to "4.0"
extern const char* const kRepeatList[10]; // "1" to "10"

// The fields behind the page controls, for a run without the window (ReadControls reads every
// control through the first two). SetFieldFromText: the field behind an entry field or a spin
// button, from the text the control holds (cut to the field's limit, as the control would cut it);
// SetFieldFromCheck: the field behind a radio button or an option's check box. False for a
// control that holds no setting. ListEntry: the text at position of a spin button's list (Pause,
// Repeat, Disk, Diskette), nullptr outside it.
bool SetFieldFromText(int page, uint16_t control, const std::string& text);
bool SetFieldFromCheck(int page, uint16_t control, bool checked);
const char* ListEntry(int page, uint16_t control, long position);
// SettleFields: every field as ShowSettings and ReadControls would leave it in a new window (a
// pause off the list's tenths rounded to one, a repeat off the list at 1, flags made 0 or 1, the
// drives as their lists name them), so that a run without the window runs what the window would.
void SettleFields();
// TakeFittedValues: after a fitting, each fitted count into its field and each repetition factor
// into the run options, through the page controls (inControls) or straight into the fields; the
// report of the Fit Counts box, which says what changed.
std::string TakeFittedValues(bool inControls);
// The title of the Fit Counts box.
extern const char* const kFitCountsTitle;

// SaveSettings / LoadSettings: the fields to and from the profile; 0 when it worked.
int SaveSettings();
int LoadSettings();

// ParseWhole: a whole decimal number as the macro functions read one: leading blanks, a sign,
// digits; no number gives 0; values beyond 32 bits are held at the nearest limit.
int32_t ParseWhole(const std::string& text);
// ParseDecimal: a decimal number of seconds (leading blanks, sign, digits, a point and digits);
// no number gives 0.0.
double ParseDecimal(const std::string& text);
// The Disk list that SetDefaults last gave to the "Disk:" spin button.
const std::string* DiskList(int* count);
// The profile file: ks.ini in the user's configuration directory ($XDG_CONFIG_HOME/kestrelon), or
// the file that --profile names (ProfileFileOverride). A ks.ini in the current directory is never
// read unless it is named: a file that any directory can hold must not change what is measured.
extern const char* const kProfileName;
extern const char* const kProfileApplication;
extern std::string ProfileFileOverride;
// ProfilePath: the profile file in effect; empty when there is no configuration directory.
std::string ProfilePath();
