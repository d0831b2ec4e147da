// The History window and reports over the results store: what the hosts call.
#pragma once

#include <QString>

namespace history {

// SetStoreText: the store the window opens (a database URL or file, as for --database).
void SetStoreText(const QString& text);
// OpenHistoryWindow: show the History window over the store set (raise it when it is open). The
// main window's Edit menu item calls it through the hook the host sets.
void OpenHistoryWindow();

// HistoryCommand: "kestrelon results gui" and "kestrelon results report"; argv[0] is "results".
int HistoryCommand(int argc, char** argv);

} // namespace history
