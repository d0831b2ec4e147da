// The nine REXX functions of Kestrelon: a macro's way to write to the Results pane, clear and
// print the results, start runs and wait for their end, select tests, set options and turn pages.
//
// They run on the macro thread and act on the main window only through synchronous sends, as a
// user's click or entry would; the one exception is the Selected word that KS_SelectTest writes.
// The keyword tables are fixed and ordered: a keyword's position selects what a function does; the
// tests' keywords are those of their descriptions (runner/tests.cpp).

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "runner/tests.h"
#include "macro/macro.h"
#include "macro/macro_private.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "macro/regina.h"

using namespace pf;

namespace {

constexpr APIRET kValidCall = 0;
constexpr APIRET kInvalidCall = 1; // the interpreter's error 40, which ends the macro

// ---- keyword tables ------------------------------------------------------------------------------
// KS_SetOptions: what each keyword does to which page control.
enum class OptionKind {
    EntryField,    // text of one entry field set to the value
    HanoiFields,   // two entry fields set to the value and the second value
    DiskDrive,     // the Disk list: the entry of the value's drive letter
    DisketteDrive, // the Diskette list "A:", "B:"
    Pause,         // pause list position: seconds times 10
    Repeat,        // repeat list position: count minus 1
    Radio,         // check one radio button, uncheck the others of its group
    OutputType,    // a Logging check box set by "TRUE" or "FALSE"
};
struct OptionKeyword {
    const char* keyword;
    OptionKind kind;
    int page;
    uint16_t control;
    uint16_t second;       // the second entry field of HanoiFields
    const uint16_t* group; // Radio: every button of the group, ended by 0
};
constexpr uint16_t kAfterTestsGroup[] = {IdKeepSelected, IdDeselect, 0};
constexpr uint16_t kCacheGroup[] = {IdUseCache, IdBypassCache, 0};
constexpr uint16_t kLogModeGroup[] = {IdLogAppend, IdLogWriteOver, IdLogOff, 0};
constexpr uint16_t kGraphicsGroup[] = {IdGraphicsFixed, IdGraphicsProportional, IdGraphicsSemiProportional,
                                       IdGraphicsFullScreen, 0};

constexpr OptionKeyword kOptionKeywords[] = {
    {"SIEVE", OptionKind::EntryField, PageCpu, IdSieveNumber, 0, nullptr},
    {"DHRYSTONE", OptionKind::EntryField, PageCpu, IdDhrystoneNumber, 0, nullptr},
    {"HANOI", OptionKind::HanoiFields, PageVideo, IdHanoiNumber, IdHanoiSize, nullptr},
    {"EXCEL", OptionKind::EntryField, PageAppls, IdExcelPath, 0, nullptr},
    {"DESCRIBE", OptionKind::EntryField, PageAppls, IdDeScribePath, 0, nullptr},
    {"USERSETUPCOMMAND", OptionKind::EntryField, PageUser, IdUserSetupCommand, 0, nullptr},
    {"USERSETUPPARAMETERS", OptionKind::EntryField, PageUser, IdUserSetupParameters, 0, nullptr},
    {"USERTIMEDCOMMAND", OptionKind::EntryField, PageUser, IdUserTimedCommand, 0, nullptr},
    {"USERTIMEDPARAMETERS", OptionKind::EntryField, PageUser, IdUserTimedParameters, 0, nullptr},
    {"USERCLEANUPCOMMAND", OptionKind::EntryField, PageUser, IdUserCleanupCommand, 0, nullptr},
    {"USERCLEANUPPARAMETERS", OptionKind::EntryField, PageUser, IdUserCleanupParameters, 0, nullptr},
    {"DISK", OptionKind::DiskDrive, PageDisks, IdDiskDrive, 0, nullptr},
    {"DISKETTE", OptionKind::DisketteDrive, PageDisks, IdDisketteDrive, 0, nullptr},
    {"PAUSE", OptionKind::Pause, PageOptions, IdPause, 0, nullptr},
    {"REPEAT", OptionKind::Repeat, PageOptions, IdRepeat, 0, nullptr},
    {"DESELECT", OptionKind::Radio, PageOptions, IdDeselect, 0, kAfterTestsGroup},
    {"KEEPSELECTED", OptionKind::Radio, PageOptions, IdKeepSelected, 0, kAfterTestsGroup},
    {"USECACHE", OptionKind::Radio, PageOptions, IdUseCache, 0, kCacheGroup},
    {"BYPASSCACHE", OptionKind::Radio, PageOptions, IdBypassCache, 0, kCacheGroup},
    {"OUTPUTRESULTS", OptionKind::OutputType, PageLogging, IdOutputResults, 0, nullptr},
    {"OUTPUTERRORS", OptionKind::OutputType, PageLogging, IdOutputErrors, 0, nullptr},
    {"OUTPUTINFORMATION", OptionKind::OutputType, PageLogging, IdOutputInformation, 0, nullptr},
    {"OUTPUTHEADER", OptionKind::OutputType, PageLogging, IdOutputHeader, 0, nullptr},
    {"LOGAPPEND", OptionKind::Radio, PageLogging, IdLogAppend, 0, kLogModeGroup},
    {"LOGWRITEOVER", OptionKind::Radio, PageLogging, IdLogWriteOver, 0, kLogModeGroup},
    {"LOGOFF", OptionKind::Radio, PageLogging, IdLogOff, 0, kLogModeGroup},
    {"GRAPHICSFIXED", OptionKind::Radio, PageOptions, IdGraphicsFixed, 0, kGraphicsGroup},
    {"GRAPHICSPROP", OptionKind::Radio, PageOptions, IdGraphicsProportional, 0, kGraphicsGroup},
    {"GRAPHICSSEMI", OptionKind::Radio, PageOptions, IdGraphicsSemiProportional, 0, kGraphicsGroup},
    {"GRAPHICSFULL", OptionKind::Radio, PageOptions, IdGraphicsFullScreen, 0, kGraphicsGroup},
};

// KS_TurnToPage: the command of each page keyword.
struct PageKeyword {
    const char* keyword;
    uint16_t command;
};
constexpr PageKeyword kPageKeywords[] = {
    {"NEXT", CmdNextPage},         {"PREVIOUS", CmdPreviousPage}, {"RESULTS", CmdPageResults},
    {"CPU", CmdPageCpu},           {"VIDEO", CmdPageVideo},       {"DISK", CmdPageDisks},
    {"APPLICATION", CmdPageAppls}, {"USER", CmdPageUser},         {"OPTIONS", CmdPageOptions},
    {"LOGGING", CmdPageLogging},   {"MACRO", CmdPageMacro},
};

// ---- arguments ----------------------------------------------------------------------------------
std::string ArgText(const RXSTRING& arg) {
    if (!arg.strptr)
        return std::string();
    return std::string(arg.strptr, arg.strlength);
}

// SameWord: equal as whole words, letter case aside.
bool SameWord(const RXSTRING& arg, const char* keyword) {
    size_t length = std::strlen(keyword);
    if (!arg.strptr || arg.strlength != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(arg.strptr[i])) != keyword[i])
            return false;
    return true;
}

template <typename Table, typename Key> int LookUp(const RXSTRING& arg, const Table& table, Key key) {
    int position = 0;
    for (const auto& entry : table) {
        if (SameWord(arg, key(entry)))
            return position;
        ++position;
    }
    return -1;
}

// ReadState: 1 for "TRUE", 0 for "FALSE", -1 for anything else.
int ReadState(const RXSTRING& arg) {
    if (SameWord(arg, "TRUE"))
        return 1;
    if (SameWord(arg, "FALSE"))
        return 0;
    return -1;
}

// The number in front of a text: leading blanks, a sign and digits (with a decimal point and an
// exponent when fraction is allowed); no number in front counts as 0.
std::string NumberPrefix(const std::string& text, bool fraction) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (fraction && i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return "0";
    if (fraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e])))
                ++e;
            i = e;
        }
    }
    return text.substr(start, i - start);
}

// ClampToPosition: a list position from a number, kept within what a message parameter holds.
MParam ClampToPosition(double value) {
    if (!(value == value))
        return -1;
    if (value > 1e9)
        return 1000000000;
    if (value < -1e9)
        return -1000000000;
    return static_cast<MParam>(value);
}

// ---- results -------------------------------------------------------------------------------------
// SetSuccess: the result "0" in the interpreter's buffer (or in memory of its own when the buffer
// is missing or too small).
void SetSuccess(PRXSTRING result) {
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", 0);
    if (!result->strptr || result->strlength < static_cast<ULONG>(length) + 1) {
        result->strptr = static_cast<char*>(macro::Regina()->allocateMemory(length + 1));
        if (!result->strptr) {
            result->strlength = 0;
            return;
        }
    }
    std::memcpy(result->strptr, text, length + 1);
    result->strlength = length;
}

// ReturnAtOnce: a halt is asked for: the function does nothing. A macro whose run was halted is
// stopped here, on its own thread.
bool ReturnAtOnce(PRXSTRING result) {
    bool stopping = MacroStopping();
    if (!stopping && RunState.HaltRequested.load() == 0)
        return false;
    if (stopping)
        HaltMacroInterpreter();
    result->strlength = 0; // an empty string: the function had no effect
    return true;
}

// StartAndWait: give a start command and wait until the run it started has ended. The event is
// reset before the run starts, so the end of a run that ends before the wait still releases it.
void StartAndWait(uint16_t command) {
    ResetEventSem(MacroWaitEvent);
    SendMainCommand(command);
    WaitEventSem(MacroWaitEvent, kWaitForever);
    if (MacroStopping())
        HaltMacroInterpreter();
}

void SetCheck(int page, uint16_t id, int checked) {
    SendDlgItemMsg(PageWindows[page], id, BM_SETCHECK, checked, 0);
}

// SetEntryText: the entry field's text as the user would type it (the layer sets it on the main
// thread and keeps the field's text limit).
void SetEntryText(int page, uint16_t id, const std::string& text) {
    SetDlgItemText(PageWindows[page], id, text);
}

// DiskListPosition: where a drive letter stands in the Disk list (drives C to Z that exist).
int DiskListPosition(char letter) {
    int position = 0;
    for (const DriveInfo& drive : QueryDriveMap()) {
        if (drive.letter < 'C' || drive.letter > 'Z')
            continue;
        if (drive.letter == letter)
            return position;
        ++position;
    }
    return -1;
}

// DriveLetter: the first character of a value made upper case; 0 when it is no letter.
char DriveLetter(const RXSTRING& arg) {
    if (!arg.strptr || arg.strlength == 0)
        return 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg.strptr[0])));
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// Where an option goes: the page controls, as a user's entries would set them (a macro, the
// window's runs), or straight into the fields behind them (a run without the window).
struct OptionTarget {
    void (*setText)(int page, uint16_t id, const std::string& text);
    void (*setPosition)(int page, uint16_t id, MParam position); // a position off the list: no change
    void (*setCheck)(int page, uint16_t id, int checked);
};
const OptionTarget kControls = {
    SetEntryText,
    [](int page, uint16_t id, MParam position) {
        SendDlgItemMsg(PageWindows[page], id, SPBM_SETCURRENTVALUE, position, 0);
    },
    SetCheck,
};
const OptionTarget kFields = {
    [](int page, uint16_t id, const std::string& text) { SetFieldFromText(page, id, text); },
    [](int page, uint16_t id, MParam position) {
        if (const char* entry = ListEntry(page, id, static_cast<long>(position)))
            SetFieldFromText(page, id, entry);
    },
    [](int page, uint16_t id, int checked) { SetFieldFromCheck(page, id, checked != 0); },
};

APIRET SetOption(const OptionKeyword& option, ULONG argc, PRXSTRING argv, const OptionTarget& target = kControls) {
    ULONG needs = option.kind == OptionKind::HanoiFields ? 3 : option.kind == OptionKind::Radio ? 1 : 2;
    if (argc < needs)
        return kInvalidCall;
    switch (option.kind) {
    case OptionKind::EntryField:
        target.setText(option.page, option.control, ArgText(argv[1]));
        break;
    case OptionKind::HanoiFields:
        target.setText(option.page, option.control, ArgText(argv[1]));
        target.setText(option.page, option.second, ArgText(argv[2]));
        break;
    case OptionKind::DiskDrive: {
        char letter = DriveLetter(argv[1]);
        if (!letter)
            return kInvalidCall;
        int position = DiskListPosition(letter);
        if (position >= 0)
            target.setPosition(option.page, option.control, position);
        break;
    }
    case OptionKind::DisketteDrive: {
        char letter = DriveLetter(argv[1]);
        if (!letter)
            return kInvalidCall;
        target.setPosition(option.page, option.control, letter - 'A');
        break;
    }
    case OptionKind::Pause: {
        double seconds = std::strtod(NumberPrefix(ArgText(argv[1]), true).c_str(), nullptr);
        // Tenths written with one decimal land on their own entry despite binary rounding.
        double tenths = seconds * 10.0;
        tenths += tenths >= 0 ? 1e-9 : -1e-9;
        target.setPosition(option.page, option.control, ClampToPosition(std::trunc(tenths)));
        break;
    }
    case OptionKind::Repeat: {
        double count = std::strtod(NumberPrefix(ArgText(argv[1]), false).c_str(), nullptr);
        target.setPosition(option.page, option.control, ClampToPosition(count - 1));
        break;
    }
    case OptionKind::Radio:
        for (const uint16_t* id = option.group; *id; ++id)
            target.setCheck(option.page, *id, *id == option.control ? 1 : 0);
        break;
    case OptionKind::OutputType: {
        int state = ReadState(argv[1]);
        if (state < 0)
            return kInvalidCall;
        target.setCheck(option.page, option.control, state);
        break;
    }
    }
    return kValidCall;
}

// ---- the functions ---------------------------------------------------------------------------------
#define KS_FUNCTION(name)                                                                                    \
    APIRET APIENTRY name(PCSZ /*called*/, ULONG argc, PRXSTRING argv, PCSZ /*queue*/, PRXSTRING result)

KS_FUNCTION(KS_OutputMessage) {
    if (ReturnAtOnce(result))
        return kValidCall;
    if (argc != 1)
        return kInvalidCall;
    WriteMessage("\n", Always);
    std::string text = ArgText(argv[0]);
    if (!text.empty())
        WriteMessage(text.c_str(), Always);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_ClearResults) {
    (void)argc, (void)argv;
    if (ReturnAtOnce(result))
        return kValidCall;
    SendMainCommand(CmdClearResults);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_PrintResults) {
    (void)argc, (void)argv;
    if (ReturnAtOnce(result))
        return kValidCall;
    SendMainCommand(CmdPrintResults);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_StartSelected) {
    (void)argc, (void)argv;
    if (ReturnAtOnce(result))
        return kValidCall;
    StartAndWait(CmdStartSelected);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_StartCPU) {
    (void)argc, (void)argv;
    if (ReturnAtOnce(result))
        return kValidCall;
    StartAndWait(CmdStartCpu);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_StartComposite) {
    (void)argc, (void)argv;
    if (ReturnAtOnce(result))
        return kValidCall;
    StartAndWait(CmdStartComposite);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_SelectTest) {
    if (ReturnAtOnce(result))
        return kValidCall;
    if (argc != 2)
        return kInvalidCall;
    int state = ReadState(argv[1]);
    if (state < 0)
        return kInvalidCall;
    // The tests with a check box; the composites' keywords name their records only.
    const TestDescription* found = nullptr;
    for (const TestDescription& test : kTests)
        if (Selectable(test) && SameWord(argv[0], test.keyword))
            found = &test;
    if (!found)
        return kInvalidCall;
    SetCheck(found->page, found->checkBox, state);
    RunOptions.Selected[found->id].store(state);
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_SetOptions) {
    if (ReturnAtOnce(result))
        return kValidCall;
    if (argc < 1)
        return kInvalidCall;
    int position =
        LookUp(argv[0], kOptionKeywords, [](const OptionKeyword& option) { return option.keyword; });
    if (position < 0)
        return kInvalidCall;
    if (SetOption(kOptionKeywords[position], argc, argv) != kValidCall)
        return kInvalidCall;
    SetSuccess(result);
    return kValidCall;
}

KS_FUNCTION(KS_TurnToPage) {
    if (ReturnAtOnce(result))
        return kValidCall;
    if (argc != 1)
        return kInvalidCall;
    int position = LookUp(argv[0], kPageKeywords, [](const PageKeyword& page) { return page.keyword; });
    if (position < 0)
        return kInvalidCall;
    SendMainCommand(kPageKeywords[position].command);
    SetSuccess(result);
    return kValidCall;
}

} // namespace

// ---- the options from C++ (the command line's --set) ---------------------------------------------
namespace {
// Whole numbers only: digits, at most ten.
bool WholeIn(const std::string& text, long long low, long long high) {
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    long long value = std::stoll(text);
    return value >= low && value <= high;
}

// A C-locale decimal number with at most one point, no sign, no exponent.
bool DecimalIn(const std::string& text, double low, double high) {
    size_t points = 0, digits = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            ++digits;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    double value = 0.0, scale = 0.0;
    for (char c : text) {
        if (c == '.') {
            scale = 1.0;
            continue;
        }
        if (scale == 0.0) {
            value = value * 10.0 + (c - '0');
        } else {
            scale /= 10.0;
            value += (c - '0') * scale;
        }
    }
    return value >= low && value <= high;
}

bool SameText(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

const OptionKeyword* FindOption(const std::string& keyword) {
    for (const OptionKeyword& option : kOptionKeywords)
        if (SameText(keyword, option.keyword))
            return &option;
    return nullptr;
}

bool Problem(std::string* problem, const std::string& text) {
    if (problem)
        *problem = text;
    return false;
}
} // namespace

bool CheckOptionSetting(const std::string& keyword, const std::vector<std::string>& values,
                        std::string* problem) {
    const OptionKeyword* option = FindOption(keyword);
    if (!option)
        return Problem(problem, "unknown option " + keyword);
    std::string name = option->keyword;
    switch (option->kind) {
    case OptionKind::EntryField:
        if (values.size() != 1)
            return Problem(problem, name + " takes one value");
        // A test's count field takes a whole number up to the test's limit.
        for (const TestDescription& test : kTests)
            if (test.countField != 0 && test.page == option->page && test.countField == option->control &&
                !WholeIn(values[0], 1, test.countLimit))
                return Problem(problem, name + " takes a whole number from 1 to " + std::to_string(test.countLimit) +
                                            ", not '" + values[0] + "'");
        if (values[0].size() > 254)
            return Problem(problem, name + " takes at most 254 characters");
        return true;
    case OptionKind::HanoiFields:
        if (values.size() != 2 || !WholeIn(values[0], 1, 16) || !WholeIn(values[1], 1, 18))
            return Problem(problem,
                           name + " takes the disks (1 to 16) and their size (1 to 18), as HANOI=12,14");
        return true;
    case OptionKind::DiskDrive:
        if (values.size() != 1 || values[0].size() > 2 || values[0].empty() ||
            (values[0].size() == 2 && values[0][1] != ':') ||
            DiskListPosition(static_cast<char>(std::toupper(static_cast<unsigned char>(values[0][0])))) < 0)
            return Problem(problem, name + " takes the letter of a drive from C: that exists");
        return true;
    case OptionKind::DisketteDrive:
        if (values.size() != 1 || !(SameText(values[0], "A") || SameText(values[0], "B") ||
                                    SameText(values[0], "A:") || SameText(values[0], "B:")))
            return Problem(problem, name + " takes A or B");
        return true;
    case OptionKind::Pause:
        if (values.size() != 1 || !DecimalIn(values[0], 0.0, 4.0))
            return Problem(problem, name + " takes seconds from 0 to 4.0 (such as 1.5), not '" +
                                        (values.empty() ? std::string() : values[0]) + "'");
        return true;
    case OptionKind::Repeat:
        if (values.size() != 1 || !WholeIn(values[0], 1, 10))
            return Problem(problem, name + " takes a whole number from 1 to 10");
        return true;
    case OptionKind::Radio:
        if (!values.empty() && !(values.size() == 1 && SameText(values[0], "TRUE")))
            return Problem(problem, name + " takes no value");
        return true;
    case OptionKind::OutputType:
        if (values.size() != 1 || !(SameText(values[0], "TRUE") || SameText(values[0], "FALSE")))
            return Problem(problem, name + " takes TRUE or FALSE");
        return true;
    }
    return Problem(problem, "unknown option " + keyword);
}

bool ApplyOptionSetting(const std::string& keyword, const std::vector<std::string>& values, bool toControls) {
    const OptionKeyword* option = FindOption(keyword);
    if (!option)
        return false;
    std::vector<std::string> words;
    words.push_back(option->keyword);
    if (option->kind != OptionKind::Radio)
        words.insert(words.end(), values.begin(), values.end());
    std::vector<RXSTRING> args(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        args[i].strptr = words[i].data();
        args[i].strlength = words[i].size();
    }
    return SetOption(*option, static_cast<ULONG>(args.size()), args.data(), toControls ? kControls : kFields) ==
           kValidCall;
}

bool SelectTestForRun(int testId, bool selected) {
    if (testId < 0 || testId >= kTestCount)
        return false;
    const TestDescription& test = kTests[testId];
    if (test.checkBox != 0)
        SetCheck(test.page, test.checkBox, selected ? 1 : 0);
    RunOptions.Selected[testId].store(selected ? 1 : 0);
    return true;
}

const MacroFunctionEntry kMacroFunctions[9] = {
    {"KS_OutputMessage", reinterpret_cast<void*>(&KS_OutputMessage)},
    {"KS_ClearResults", reinterpret_cast<void*>(&KS_ClearResults)},
    {"KS_PrintResults", reinterpret_cast<void*>(&KS_PrintResults)},
    {"KS_StartSelected", reinterpret_cast<void*>(&KS_StartSelected)},
    {"KS_StartCPU", reinterpret_cast<void*>(&KS_StartCPU)},
    {"KS_StartComposite", reinterpret_cast<void*>(&KS_StartComposite)},
    {"KS_SelectTest", reinterpret_cast<void*>(&KS_SelectTest)},
    {"KS_SetOptions", reinterpret_cast<void*>(&KS_SetOptions)},
    {"KS_TurnToPage", reinterpret_cast<void*>(&KS_TurnToPage)},
};

// SendMainCommand: the command as the main window's own, handled before the send returns.
void SendMainCommand(uint16_t command) {
    SendMsg(MainClient, WM_COMMAND, MakeParam(command, 0), MakeParam(CMDSRC_OTHER, 0));
}
