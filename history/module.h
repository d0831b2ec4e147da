// The History module's table of calls: what the program reaches in kestrelon-history.so, the
// History window and the reports with Qt Charts and Qt Svg, which it loads on their first use.
#pragma once

#include <QString>

#include "history/history.h"

namespace history {

// The module's file in the program directory and its one entry, which returns the table.
constexpr const char* kModuleFile = "kestrelon-history.so";
constexpr const char* kModuleEntry = "KestrelonHistoryModule";

// Kept in step with the program it is built with: a table of another layout is refused.
constexpr int kModuleVersion = 1;

struct ModuleCalls {
    int version;
    void (*setStoreText)(const QString& text);
    void (*setHelpHook)(void (*help)());
    void (*openHistoryWindow)();
    int (*historyCommand)(const CommandRequest& request);
};

} // namespace history

extern "C" const history::ModuleCalls* KestrelonHistoryModule();
