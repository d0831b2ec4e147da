// Helpers shared by the files of the user-interface shell; main thread only.
#pragma once

#include <cstdint>

#include "ui/ui.h"

// Enable or disable a menu item of the main frame (searched in the pulldowns).
void SetMenuItemEnabled(uint16_t item, bool enabled);
// Enable or disable control id of a page.
void EnableControl(int page, uint16_t id, bool enabled);
// Give the focus to entry 0 of a page's focus list.
void FocusFirstControl(int page);
// The start-up work of the first paint.
void DeferredStartup();
