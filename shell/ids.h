// The names of the main window's identifiers: its pages, the commands of its menus, keys and
// push buttons, the controls of each page, the dialogs and pictures, the help panels and the
// messages the engine and the shell send each other. Nothing else in the program writes one of
// these numbers; the resource and page tables use the names too.
#pragma once

#include <cstdint>

#include "platform/win.h"

// ---- pages of the notebook, in tab order ---------------------------------------------------------
enum PageIndex : int {
    PageResults = 0,
    PageCpu = 1,
    PageDisks = 2,
    PageVideo = 3,
    PageAppls = 4,
    PageUser = 5,
    PageOptions = 6,
    PageLogging = 7,
    PageMacro = 8,
};
constexpr int kPageCount = 9;

// ---- commands (WM_COMMAND from the menus, the accelerator keys and the push buttons) -------------
enum CommandId : uint16_t {
    // The Pages menu: CmdPageResults + page turns to that page.
    CmdPageResults = 600,
    CmdPageCpu = 601,
    CmdPageDisks = 602,
    CmdPageVideo = 603,
    CmdPageAppls = 604,
    CmdPageUser = 605,
    CmdPageOptions = 606,
    CmdPageLogging = 607,
    CmdPageMacro = 608,
    CmdNextPage = 650,
    CmdPreviousPage = 651,
    CmdContextHelp = 699, // F1
    // The Start menu and the Results page.
    CmdStartSelected = 805,
    CmdStartCpu = 806,
    CmdStartComposite = 807,
    CmdClearResults = 808,
    CmdHaltTests = 809,
    CmdPrintResults = 810,
    // The Logging page.
    CmdChangeLogFile = 811,
    // The Macro page (and Start Selected Macro on the Results page and the Start menu).
    CmdStartMacro = 823,
    CmdMacroSaveAs = 826,
    CmdMacroSave = 827,
    CmdMacroSelect = 828,
    CmdMacroCancel = 829,
    // The Options menu.
    CmdSaveOptions = 1100,
    CmdRevertToSaved = 1101,
    CmdRevertToDefaults = 1102,
    CmdFitCounts = 1103,
    CmdOneProcessor = 1104,
    // The Edit menu.
    CmdCut = 1110,
    CmdCopy = 1111,
    CmdPaste = 1112,
    CmdClear = 1114,
    CmdHistory = 1115,
    // The Help menu.
    CmdHelpIndex = 1201,
    CmdGeneralHelp = 1202,
    CmdUsingHelp = 1203,
    CmdProductInfo = 1204,
};
// The page command of a page.
constexpr uint16_t PageCommand(int page) {
    return static_cast<uint16_t>(CmdPageResults + page);
}

// ---- the menu bar's pulldowns ---------------------------------------------------------------------
enum MenuId : uint16_t {
    MenuNoId = 9999, // the Edit, Start and Pages pulldowns
    MenuOptions = 259,
    MenuHelp = 1200,
};

// ---- windows and controls -----------------------------------------------------------------------
constexpr uint16_t kNoId = 9999; // group boxes, texts and the results pane carry no identifier
constexpr uint16_t kMainFrameId = 256;
constexpr uint16_t kNotebookId = 500;
// The pages' Help buttons: kHelpButtonBase + page (the help panel of the page has the same number).
constexpr uint16_t kHelpButtonBase = 700;
constexpr uint16_t HelpButton(int page) {
    return static_cast<uint16_t>(kHelpButtonBase + page);
}
// The test check boxes: kTestCheckBoxBase + TestId, on the test's page.
constexpr uint16_t kTestCheckBoxBase = 400;
constexpr uint16_t TestCheckBox(int testId) {
    return static_cast<uint16_t>(kTestCheckBoxBase + testId);
}
constexpr int TestOfCheckBox(uint16_t id) {
    return id - kTestCheckBoxBase;
}

// The Results page (its push buttons are commands).
enum ResultsPageControl : uint16_t {
    IdCpuScore = 1020,
    IdCompositeScore = 1021,
    IdStatus = 930,
};
// The CPU page.
enum CpuPageControl : uint16_t {
    IdAllCpuTests = 800,
    IdSieveNumber = 1010,
    IdDhrystoneNumber = 1011,
};
// The Disks page.
enum DisksPageControl : uint16_t {
    IdAllDiskTests = 801,
    IdDiskDrive = 920,
    IdDisketteDrive = 921,
};
// The Video page.
enum VideoPageControl : uint16_t {
    IdAllVideoTests = 802,
    IdHanoiNumber = 1020,
    IdHanoiSize = 1021,
};
// The Applications page.
enum ApplsPageControl : uint16_t {
    IdExcelPath = 1012,
    IdDeScribePath = 1013,
};
// The User page: the set-up, timed and clean-up commands and their parameters.
enum UserPageControl : uint16_t {
    IdUserSetupCommand = 1014,
    IdUserTimedCommand = 1015,
    IdUserCleanupCommand = 1016,
    IdUserSetupParameters = 1017,
    IdUserTimedParameters = 1018,
    IdUserCleanupParameters = 1019,
};
// The Options page. The graphics window sizes are numbered as RunOptions.GraphicsWindow counts.
enum OptionsPageControl : uint16_t {
    IdKeepSelected = 819,
    IdDeselect = 820,
    IdUseCache = 821,
    IdBypassCache = 822,
    IdGraphicsFixed = 830,
    IdGraphicsSemiProportional = 831,
    IdGraphicsProportional = 832,
    IdGraphicsFullScreen = 833,
    IdPause = 922,
    IdRepeat = 923,
};
// The Logging page: the four message types in the order of RunOptions.OutputTypes, the three log
// modes, the log file's name.
enum LoggingPageControl : uint16_t {
    IdOutputResults = 812,
    IdOutputErrors = 813,
    IdOutputInformation = 814,
    IdOutputHeader = 815,
    IdLogAppend = 816,
    IdLogWriteOver = 817,
    IdLogOff = 818,
    IdLogFileText = 940,
};
// The Macro page (its push buttons are commands).
enum MacroPageControl : uint16_t {
    IdMacroFileText = 950,
    IdReturnCode = 1030,
    IdResultString = 1031,
    IdMacroEditor = 1032,
};

// ---- dialogs and pictures ---------------------------------------------------------------------------
enum ResourceId : uint16_t {
    IdIcon = 256,
    IdBitmapKestrel = 265,
    IdBitmapName = 266,
    IdBitmapGauge = 267,
    IdStartupDialog = 268,
    IdProductInfoDialog = 269,
    IdProductInfoOk = 270,
};

// ---- help ---------------------------------------------------------------------------------------------
enum HelpId : uint16_t {
    kHelpTableId = 1000,
    kErrorHelpId = 1001, // the error box's Help button
    kHelpSubtableId = 2000,
    kExtendedHelpPanel = 2100,
    HelpPanelHelpMenu = 2910,
    HelpPanelHelpIndex = 2920,
    HelpPanelGeneralHelp = 2930,
    HelpPanelUsingHelp = 2940,
    HelpPanelKeys = 2950,     // reached from other panels of the library
    HelpPanelEditMenu = 2960, // reached from other panels of the library
    HelpPanelProductInfoItem = 2970,
    HelpPanelFitCounts = 2980,    // the Options menu's Fit Counts item
    HelpPanelOneProcessor = 2981, // the Options menu's Run Tests on One Processor item
    HelpPanelHistory = 2982,      // the Edit menu's History item and the History window
    HelpPanelProgressLine = 2983, // the Results page's progress line during a run
    kProductInfoHelpPanel = 3100,
    kMenuBarHelpPanel = 8004,
};

// ---- messages between the engine and the shell --------------------------------------------------------
constexpr uint32_t RunFinished = pf::WM_USER + 888;  // to the main window when a run is over
constexpr uint32_t kMsgMetafile = pf::WM_USER + 901; // the graphics requests, to the graphics window
constexpr uint32_t kMsgBitBlt = pf::WM_USER + 902;
constexpr uint32_t kMsgScale = pf::WM_USER + 903;
constexpr uint32_t kMsgText = pf::WM_USER + 904;
constexpr uint32_t kMsgSimpleVectors = pf::WM_USER + 905;
constexpr uint32_t kMsgComplexVectors = pf::WM_USER + 906;
constexpr uint32_t kMsgFilledVectors = pf::WM_USER + 907;
constexpr uint32_t kMsgHanoi = pf::WM_USER + 908;
constexpr uint32_t FitFinished = pf::WM_USER + 910; // to the main window when the fitting is over
