// Loading the History module on first use.
#include "history/on_demand.h"

#include <cstdio>
#include <string>

#include "history/module.h"
#include "platform/os.h"

namespace history::on_demand {
namespace {

// Values set before the module is loaded wait here, and Module() hands them over. After that the
// setters store them and pass them on at once.
QString storeText;
void (*helpHook)() = nullptr;
const ModuleCalls* calls = nullptr; // once loaded

// Gives the table of calls, loading it the first time. A failure is not remembered, so the next
// call tries again.
const ModuleCalls* Module(QString* error) {
    if (calls)
        return calls;
    std::string reason;
    auto entry = reinterpret_cast<const ModuleCalls* (*)()>(pf::LoadProgramModule(kModuleFile, kModuleEntry, &reason));
    const ModuleCalls* found = entry ? entry() : nullptr;
    if (!found) {
        *error = QStringLiteral("cannot load the History module: %1").arg(QString::fromLocal8Bit(reason.c_str()));
        return nullptr;
    }
    // Checked before any function pointer is used, since in another layout those could lie
    // elsewhere in the table.
    if (found->version != kModuleVersion) {
        *error = QStringLiteral("the History module %1 belongs to another Kestrelon").arg(kModuleFile);
        return nullptr;
    }
    // Set only after both checks, so a non-null table is a usable one. The store and the hook go
    // in before any caller can open the window.
    calls = found;
    calls->setStoreText(storeText);
    calls->setHelpHook(helpHook);
    return calls;
}

} // namespace

void SetStoreText(const QString& text) {
    storeText = text;
    if (calls)
        calls->setStoreText(text);
}

void SetHelpHook(void (*help)()) {
    helpHook = help;
    if (calls)
        calls->setHelpHook(help);
}

bool OpenHistoryWindow(QString* error) {
    const ModuleCalls* calls = Module(error);
    if (!calls)
        return false;
    calls->openHistoryWindow();
    return true;
}

int HistoryCommand(const CommandRequest& request) {
    QString error;
    const ModuleCalls* calls = Module(&error);
    if (!calls) {
        std::fprintf(stderr, "kestrelon: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return calls->historyCommand(request);
}

} // namespace history::on_demand
