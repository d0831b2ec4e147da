// The menu bar, accelerator keys, dialog templates and help tables of the program file.
#include <iterator>

#include "resources/resources.h"

using pf::Accelerator;
using pf::MenuItem;

namespace {
// An empty text makes a separator and a null text ends the list, so the last row must stay. The
// key after the tab is only a label: the four keys named here have no entry in kMainAccelerators.
const MenuItem kEditMenu[] = {
    {CmdCut, "Cu~t\tShift+Delete"},     {CmdCopy, "~Copy\tCtrl+Insert"},
    {CmdPaste, "~Paste\tShift+Insert"}, {0, ""},
    {CmdClear, "Cl~ear\tDelete"},       {0, ""},
    {CmdHistory, "~History..."},        {0, nullptr},
};
// The Ctrl keys in these labels are repeated in kMainAccelerators, so a changed key has to be
// changed in both. Ctrl+C starts the composite here; Copy is labelled Ctrl+Insert.
const MenuItem kStartMenu[] = {
    {CmdStartSelected, "~Start Selected Tests\tCtrl+S"},
    {CmdStartMacro, "Start Selected ~Macro\tCtrl+M"},
    {CmdStartCpu, "Start Kestrelon C~PU\tCtrl+P"},
    {CmdStartComposite, "Start Kestrelon ~Composite\tCtrl+C"},
    {0, ""},
    {CmdHaltTests, "~Halt Tests\tCtrl+H"},
    {0, nullptr},
};
// The page items end in a blank before the key label.
const MenuItem kPagesMenu[] = {
    {CmdNextPage, "~Next Page \tAlt+N"},
    {CmdPreviousPage, "~Previous Page \tAlt+P"},
    {0, ""},
    {CmdPageResults, "~Results \tAlt+R"},
    {CmdPageCpu, "~CPU \tAlt+C"},
    {CmdPageDisks, "~Disks \tAlt+D"},
    {CmdPageVideo, "~Video \tAlt+V"},
    {CmdPageAppls, "~Applications \tAlt+A"},
    {CmdPageUser, "~User Tests \tAlt+U"},
    {CmdPageOptions, "~Options \tAlt+O"},
    {CmdPageLogging, "~Logging Options \tAlt+L"},
    {CmdPageMacro, "~Macro \tAlt+M"},
    {0, nullptr},
};
// None of these items has a key label or an accelerator.
const MenuItem kOptionsMenu[] = {
    {CmdSaveOptions, "~Save Options"},
    {CmdRevertToSaved, "~Revert to Saved"},
    {CmdRevertToDefaults, "Revert to ~Defaults"},
    {0, ""},
    {CmdFitCounts, "~Fit Counts to This Machine..."},
    {CmdOneProcessor, "Run Tests on ~One Processor"},
    {0, nullptr},
};
// The four commands here each have a row in kHelpSubtable; a new item that needs its own help
// panel needs a row there too.
const MenuItem kHelpMenu[] = {
    {CmdHelpIndex, "Help ~index"},
    {CmdGeneralHelp, "~General help"},
    {CmdUsingHelp, "~Using help"},
    {0, ""},
    {CmdProductInfo, "~Product information"},
    {0, nullptr},
};

// Both masks ask for a match by character together with the modifier, which is why the table below
// lists letters in both cases.
constexpr uint32_t kAlt = pf::KC_CHAR | pf::KC_ALT;
constexpr uint32_t kCtrl = pf::KC_CHAR | pf::KC_CTRL;

} // namespace

// A const array is local to its file by default; the extern declaration in resources.h makes this
// one visible to others, so that include must stay. Only the Options and Help pulldowns carry ids
// of their own.
const MenuItem kMainMenu[] = {
    {MenuNoId, "~Edit", kEditMenu},   {MenuNoId, "~Start", kStartMenu},
    {MenuNoId, "~Pages", kPagesMenu}, {MenuOptions, "~Options", kOptionsMenu},
    {MenuHelp, "~Help", kHelpMenu},   {0, nullptr},
};

// Each letter key has one entry for the upper-case and one for the lower-case character.
// NOTE: the keys are matched as the characters the desktop reports; a table code page has no
// counterpart on Linux.
const Accelerator kMainAccelerators[] = {
    {pf::KC_VIRTUALKEY, pf::VK_F1, CmdContextHelp},
    {kAlt, 'N', CmdNextPage},
    {kAlt, 'n', CmdNextPage},
    {kAlt, 'P', CmdPreviousPage},
    {kAlt, 'p', CmdPreviousPage},
    {kAlt, 'R', CmdPageResults},
    {kAlt, 'r', CmdPageResults},
    {kAlt, 'C', CmdPageCpu},
    {kAlt, 'c', CmdPageCpu},
    {kAlt, 'D', CmdPageDisks},
    {kAlt, 'd', CmdPageDisks},
    {kAlt, 'V', CmdPageVideo},
    {kAlt, 'v', CmdPageVideo},
    {kAlt, 'A', CmdPageAppls},
    {kAlt, 'a', CmdPageAppls},
    {kAlt, 'U', CmdPageUser},
    {kAlt, 'u', CmdPageUser},
    {kAlt, 'O', CmdPageOptions},
    {kAlt, 'o', CmdPageOptions},
    {kAlt, 'L', CmdPageLogging},
    {kAlt, 'l', CmdPageLogging},
    {kAlt, 'M', CmdPageMacro},
    {kAlt, 'm', CmdPageMacro},
    {kCtrl, 'S', CmdStartSelected},
    {kCtrl, 's', CmdStartSelected},
    {kCtrl, 'P', CmdStartCpu},
    {kCtrl, 'p', CmdStartCpu},
    {kCtrl, 'C', CmdStartComposite},
    {kCtrl, 'c', CmdStartComposite},
    {kCtrl, 'M', CmdStartMacro},
    {kCtrl, 'm', CmdStartMacro},
    {kCtrl, 'H', CmdHaltTests},
    {kCtrl, 'h', CmdHaltTests},
};
// The accelerator table has no end row, unlike the menus, so its readers need this count; it
// follows the table by itself.
const int kMainAcceleratorCount = static_cast<int>(std::size(kMainAccelerators));

// The file names must match those that make_pictures writes. They are plain strings, so a misspelt
// one still compiles. The dialog items below repeat the bitmap paths.
const char* const kIconResource = ":/kestrelon/icon256.bmp";
const char* const kBitmapResources[3] = {":/kestrelon/bitmap265.bmp", ":/kestrelon/bitmap266.bmp",
                                         ":/kestrelon/bitmap267.bmp"};

// Holds pointers to the tables above, not copies of them.
const pf::FrameResources kMainFrameResources = {kMainMenu, kMainAccelerators, kMainAcceleratorCount,
                                                kIconResource};

namespace {
using K = DialogItemKind;
// The product line of the start-up and product information dialogs names the system it runs on.
const char* const kProductLine = "Kestrelon for Linux";
// At two pixels a unit the 428 x 100 name picture covers 214 x 50 units, from 5, 33 up to 219, 83.
// That leaves it below the kestrel, which starts at height 90, and the gauge, which starts at 110.
// A picture of another size needs new positions.
const DialogItem kStartupItems[] = {
    {K::Bitmap, IdBitmapGauge, ":/kestrelon/bitmap267.bmp", 5, 110, 0, 0},
    {K::Bitmap, IdBitmapName, ":/kestrelon/bitmap266.bmp", 5, 33, 0, 0},
    {K::Bitmap, IdBitmapKestrel, ":/kestrelon/bitmap265.bmp", 175, 90, 0, 0},
    {K::Text, kNoId, kProductLine, 28, 18, 185, 8},
    {K::Text, kNoId, "Version 1.01", 28, 10, 185, 8},
};
// The first five rows repeat kStartupItems, so a change of layout or version belongs in both
// lists. The button ends at 259 + 40 = 299, just inside the width of 301.
const DialogItem kProductInfoItems[] = {
    {K::Bitmap, IdBitmapGauge, ":/kestrelon/bitmap267.bmp", 5, 110, 0, 0},
    {K::Bitmap, IdBitmapName, ":/kestrelon/bitmap266.bmp", 5, 33, 0, 0},
    {K::Bitmap, IdBitmapKestrel, ":/kestrelon/bitmap265.bmp", 175, 90, 0, 0},
    {K::Text, kNoId, kProductLine, 28, 18, 185, 8},
    {K::Text, kNoId, "Version 1.01", 28, 10, 185, 8},
    {K::DefaultButton, IdProductInfoOk, "Ok", 259, 2, 40, 14},
};
} // namespace

// 301 x 160 units make 602 x 320 pixels. With neither a system menu nor a button, the template
// gives the user no control to close it.
const DialogTemplate kStartupDialog = {IdStartupDialog,
                                       "Kestrelon Product Information",
                                       pf::FCF_TITLEBAR | pf::FCF_DLGBORDER,
                                       100,
                                       100,
                                       301,
                                       160,
                                       kStartupItems,
                                       static_cast<int>(std::size(kStartupItems))};
// The same size and title as the start-up dialog, but with a system menu and the Ok button.
const DialogTemplate kProductInfoDialog = {IdProductInfoDialog,
                                           "Kestrelon Product Information",
                                           pf::FCF_TITLEBAR | pf::FCF_SYSMENU | pf::FCF_DLGBORDER,
                                           50,
                                           50,
                                           301,
                                           160,
                                           kProductInfoItems,
                                           static_cast<int>(std::size(kProductInfoItems))};

// The base name has eight letters and drops the second e of the program's name.
const char* const kHelpLibraryName = "kestrlon.hlp";
const char* const kHelpWindowTitle = "Kestrelon Help";
// The first row is for the pulldown itself, and the last three are for items of the Options and
// Edit menus. The size is fixed in resources.h: an extra row does not compile without raising
// kHelpSubitemCount, while a missing one would leave a row of zeros.
const HelpSubitem kHelpSubtable[kHelpSubitemCount] = {
    {MenuHelp, HelpPanelHelpMenu},         {CmdHelpIndex, HelpPanelHelpIndex},
    {CmdGeneralHelp, HelpPanelGeneralHelp}, {CmdUsingHelp, HelpPanelUsingHelp},
    {CmdProductInfo, HelpPanelProductInfoItem}, {CmdFitCounts, HelpPanelFitCounts},
    {CmdOneProcessor, HelpPanelOneProcessor},  {CmdHistory, HelpPanelHistory}};
