// Help for the main window: the help instance over the help library "kestrlon.hlp" in the program's
// shared data directory, context help on F1, the pages' help buttons and the Help menu.
//
// Invariants: main thread only. HelpAvailable is 1 only while an instance exists that was
// created and associated without error; every request does nothing while it is 0.
#include "engine/engine.h"
#include "resources/resources.h"
#include "ui/ui.h"

int HelpAvailable = 0;
std::string HelpLibraryPath;

namespace {
pf::HelpInstance* Help = nullptr;

void Request(uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (!HelpAvailable)
        return;
    if (pf::SendHelpMsg(Help, message, p1, p2) != 0)
        ShowErrorMessage("Error accessing Kestrelon help");
}
} // namespace

void InitHelp() {
    HelpAvailable = 0;
    pf::HelpInit init;
    init.title = kHelpWindowTitle;
    init.library = HelpLibraryPath.empty() ? pf::ProgramDataDirectory() + "/" + kHelpLibraryName : HelpLibraryPath;
    init.extendedHelpPanel = kExtendedHelpPanel;
    for (const HelpSubitem& entry : kHelpSubtable)
        init.subtable.push_back({entry.item, entry.panel});
    uint32_t rc = 0;
    Help = pf::CreateHelpInstance(init, &rc);
    if (!Help || rc != 0) {
        ShowErrorMessage("Error initializing Kestrelon help");
        return;
    }
    if (!pf::AssociateHelpInstance(Help, pf::WindowFromID(MainClient, kNotebookId))) {
        ShowErrorMessage("Error initializing Kestrelon help");
        return;
    }
    HelpAvailable = 1;
}

void DestroyHelp() {
    if (Help)
        pf::DestroyHelpInstance(Help);
    Help = nullptr;
    HelpAvailable = 0;
}

void ShowHelpPanel(int panel) {
    Request(pf::HM_DISPLAY_HELP, panel, pf::HM_RESOURCEID);
}
void ShowGeneralHelp() {
    Request(pf::HM_EXT_HELP, 0, 0);
}
void ShowUsingHelp() {
    Request(pf::HM_DISPLAY_HELP, 0, 0);
}
void ShowHelpIndex() {
    Request(pf::HM_HELP_INDEX, 0, 0);
}

int ShownHelpPanel() {
    return pf::QueryHelpPanel(Help);
}
