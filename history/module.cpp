// The entry of kestrelon-history.so: the History window and the reports as the program calls
// them once it has loaded the module.
#include "history/module.h"

namespace {

void SetHelpHook(void (*help)()) {
    history::HelpHook = help;
}

const history::ModuleCalls calls = {history::kModuleVersion, history::SetStoreText, SetHelpHook,
                                    history::OpenHistoryWindow, history::HistoryCommand};

} // namespace

extern "C" __attribute__((visibility("default"))) const history::ModuleCalls* KestrelonHistoryModule() {
    return &calls;
}
