// The menu bar, accelerator keys, dialog templates and help tables of the program file.
#include <iterator>

#include "resources/resources.h"

using pf::Accelerator;
using pf::MenuItem;

namespace {
const MenuItem kEditMenu[] = {
    {1110, "Cu~t\tShift+Delete"},   {1111, "~Copy\tCtrl+Insert"},
    {1112, "~Paste\tShift+Insert"}, {0, ""},
    {1114, "Cl~ear\tDelete"},       {0, ""},
    {1115, "~History..."},          {0, nullptr},
};
const MenuItem kStartMenu[] = {
    {805, "~Start Selected Tests\tCtrl+S"},
    {823, "Start Selected ~Macro\tCtrl+M"},
    {806, "Start Kestrelon C~PU\tCtrl+P"},
    {807, "Start Kestrelon ~Composite\tCtrl+C"},
    {0, ""},
    {809, "~Halt Tests\tCtrl+H"},
    {0, nullptr},
};
// The page items end in a blank before the key label.
const MenuItem kPagesMenu[] = {
    {650, "~Next Page \tAlt+N"},
    {651, "~Previous Page \tAlt+P"},
    {0, ""},
    {600, "~Results \tAlt+R"},
    {601, "~CPU \tAlt+C"},
    {602, "~Disks \tAlt+D"},
    {603, "~Video \tAlt+V"},
    {604, "~Applications \tAlt+A"},
    {605, "~User Tests \tAlt+U"},
    {606, "~Options \tAlt+O"},
    {607, "~Logging Options \tAlt+L"},
    {608, "~Macro \tAlt+M"},
    {0, nullptr},
};
const MenuItem kOptionsMenu[] = {
    {1100, "~Save Options"},
    {1101, "~Revert to Saved"},
    {1102, "Revert to ~Defaults"},
    {0, ""},
    {1103, "~Fit Counts to This Machine..."},
    {1104, "Run Tests on ~One Processor"},
    {0, nullptr},
};
const MenuItem kHelpMenu[] = {
    {1201, "Help ~index"},          {1202, "~General help"},
    {1203, "~Using help"},          {0, ""},
    {1204, "~Product information"}, {0, nullptr},
};

constexpr uint32_t kAlt = pf::KC_CHAR | pf::KC_ALT;
constexpr uint32_t kCtrl = pf::KC_CHAR | pf::KC_CTRL;

} // namespace

const MenuItem kMainMenu[] = {
    {9999, "~Edit", kEditMenu},      {9999, "~Start", kStartMenu}, {9999, "~Pages", kPagesMenu},
    {259, "~Options", kOptionsMenu}, {1200, "~Help", kHelpMenu},   {0, nullptr},
};

// Each letter key has one entry for the upper-case and one for the lower-case character.
// NOTE: the keys are matched as the characters the desktop reports; a table code page has no
// counterpart on Linux.
const Accelerator kMainAccelerators[] = {
    {pf::KC_VIRTUALKEY, pf::VK_F1, 699},
    {kAlt, 'N', 650},
    {kAlt, 'n', 650},
    {kAlt, 'P', 651},
    {kAlt, 'p', 651},
    {kAlt, 'R', 600},
    {kAlt, 'r', 600},
    {kAlt, 'C', 601},
    {kAlt, 'c', 601},
    {kAlt, 'D', 602},
    {kAlt, 'd', 602},
    {kAlt, 'V', 603},
    {kAlt, 'v', 603},
    {kAlt, 'A', 604},
    {kAlt, 'a', 604},
    {kAlt, 'U', 605},
    {kAlt, 'u', 605},
    {kAlt, 'O', 606},
    {kAlt, 'o', 606},
    {kAlt, 'L', 607},
    {kAlt, 'l', 607},
    {kAlt, 'M', 608},
    {kAlt, 'm', 608},
    {kCtrl, 'S', 805},
    {kCtrl, 's', 805},
    {kCtrl, 'P', 806},
    {kCtrl, 'p', 806},
    {kCtrl, 'C', 807},
    {kCtrl, 'c', 807},
    {kCtrl, 'M', 823},
    {kCtrl, 'm', 823},
    {kCtrl, 'H', 809},
    {kCtrl, 'h', 809},
};
const int kMainAcceleratorCount = static_cast<int>(std::size(kMainAccelerators));

const char* const kIconResource = ":/kestrelon/icon256.bmp";
const char* const kBitmapResources[3] = {":/kestrelon/bitmap265.bmp", ":/kestrelon/bitmap266.bmp",
                                         ":/kestrelon/bitmap267.bmp"};

const pf::FrameResources kMainFrameResources = {kMainMenu, kMainAccelerators, kMainAcceleratorCount,
                                                kIconResource};

namespace {
using K = DialogItemKind;
// The product line of the start-up and product information dialogs names the system it runs on.
const char* const kProductLine = "Kestrelon for Linux";
const DialogItem kStartupItems[] = {
    {K::Bitmap, 267, ":/kestrelon/bitmap267.bmp", 5, 110, 0, 0},
    {K::Bitmap, 266, ":/kestrelon/bitmap266.bmp", 5, 33, 0, 0},
    {K::Bitmap, 265, ":/kestrelon/bitmap265.bmp", 175, 90, 0, 0},
    {K::Text, 9999, kProductLine, 28, 18, 185, 8},
    {K::Text, 9999, "Version 1.01", 28, 10, 185, 8},
};
const DialogItem kProductInfoItems[] = {
    {K::Bitmap, 267, ":/kestrelon/bitmap267.bmp", 5, 110, 0, 0},
    {K::Bitmap, 266, ":/kestrelon/bitmap266.bmp", 5, 33, 0, 0},
    {K::Bitmap, 265, ":/kestrelon/bitmap265.bmp", 175, 90, 0, 0},
    {K::Text, 9999, kProductLine, 28, 18, 185, 8},
    {K::Text, 9999, "Version 1.01", 28, 10, 185, 8},
    {K::DefaultButton, 270, "Ok", 259, 2, 40, 14},
};
} // namespace

const DialogTemplate kStartupDialog = {268,
                                       "Kestrelon Product Information",
                                       pf::FCF_TITLEBAR | pf::FCF_DLGBORDER,
                                       100,
                                       100,
                                       301,
                                       160,
                                       kStartupItems,
                                       static_cast<int>(std::size(kStartupItems))};
const DialogTemplate kProductInfoDialog = {269,
                                           "Kestrelon Product Information",
                                           pf::FCF_TITLEBAR | pf::FCF_SYSMENU | pf::FCF_DLGBORDER,
                                           50,
                                           50,
                                           301,
                                           160,
                                           kProductInfoItems,
                                           static_cast<int>(std::size(kProductInfoItems))};

const char* const kHelpLibraryName = "kestrlon.hlp";
const char* const kHelpWindowTitle = "Kestrelon Help";
const HelpSubitem kHelpSubtable[5] = {{1200, 2910}, {1201, 2920}, {1202, 2930}, {1203, 2940}, {1204, 2970}};
