// The History window and reports over the results store: what the hosts call.
#pragma once

#include <QString>

namespace history {

// SetStoreText: the store the window opens (a database URL or file, as for --database).
void SetStoreText(const QString& text);
// OpenHistoryWindow: show the History window over the store set (raise it when it is open). The
// main window's Edit menu item calls it through the hook the host sets.
void OpenHistoryWindow();
// HelpHook: F1 in the History window shows its help through it (set by the host; none: F1 does
// nothing, as in "kestrelon results gui", which has no help library open).
extern void (*HelpHook)();

// HistoryCommand: "kestrelon results gui" (report false) and "kestrelon results report RUN
// [--baseline RUN] -o FILE", their command line read and checked by the host; the exit status.
// With fleet, the report of every machine: of the runs with label, of those since a date, or each
// machine's newest.
struct CommandRequest {
    bool report = false;
    QString run, baseline, output;
    bool fleet = false;
    QString label, since;
    QString database; // empty: the default store
};
int HistoryCommand(const CommandRequest& request);

} // namespace history
