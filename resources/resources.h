// The program's resources: the main window's menu and accelerator table, the two dialog
// templates, the help tables and the names of the compiled-in pictures.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "shell/ids.h"

// Menu bar and accelerator table of the main frame (resource 256).
extern const pf::MenuItem kMainMenu[];
extern const pf::Accelerator kMainAccelerators[];
extern const int kMainAcceleratorCount;
extern const pf::FrameResources kMainFrameResources;

// Pictures compiled into the program (Qt resource paths).
extern const char* const kIconResource;       // program icon 256
extern const char* const kBitmapResources[3]; // bitmaps 265, 266, 267

// Dialog templates; coordinates in dialog units, origin at the lower left.
enum class DialogItemKind { Bitmap, Text, DefaultButton };
struct DialogItem {
    DialogItemKind kind;
    uint16_t id;
    const char* text; // the text, or the picture's resource path
    int x, y, cx, cy; // cx, cy unused for bitmaps (they keep their own size)
};
struct DialogTemplate {
    uint16_t id;
    const char* title;
    uint32_t frameFlags;
    int x, y, cx, cy;
    const DialogItem* items;
    int itemCount;
};
extern const DialogTemplate kStartupDialog;     // 268
extern const DialogTemplate kProductInfoDialog; // 269
// Pixels per dialog unit.
constexpr int kDialogUnitX = 2;
constexpr int kDialogUnitY = 2;

// Help tables: the help library, its title, the main window's extended help panel, the
// subtable of the Help pulldown (item, panel); the panels' numbers are in shell/ids.h.
extern const char* const kHelpLibraryName;
extern const char* const kHelpWindowTitle;
struct HelpSubitem {
    uint16_t item, panel;
};
constexpr int kHelpSubitemCount = 8;
extern const HelpSubitem kHelpSubtable[kHelpSubitemCount];
