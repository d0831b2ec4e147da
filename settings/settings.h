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
