// The History window and the reports as the program reaches them: the module that holds them
// (and maps Qt Charts, OpenGL and Svg) is loaded on the first call, not at the program's start.
// Main thread only.
#pragma once

#include <QString>

#include "history/history.h"

namespace history::on_demand {

// SetStoreText and SetHelpHook: kept here and handed to the module when it is loaded.
void SetStoreText(const QString& text);
void SetHelpHook(void (*help)());
// OpenHistoryWindow: the History window over the store set; false with the reason when the
// module cannot be loaded.
bool OpenHistoryWindow(QString* error);
// HistoryCommand: "kestrelon results gui" and "kestrelon results report"; the exit status (1
// with a message when the module cannot be loaded).
int HistoryCommand(const CommandRequest& request);

} // namespace history::on_demand
