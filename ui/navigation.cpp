// Keyboard navigation between the controls of a page: the program's own focus lists, walked on
// Tab, Backtab and the arrow keys, and the page that F1 asks help for.
//
// Invariants: FocusLists is filled once by the deferred start-up and only read afterwards; main
// thread only.
#include <iterator>

#include "resources/resources.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

using namespace pf;

namespace {
constexpr int kMaxEntries = 12;

struct FocusList {
    int count = 0;
    HWND handles[kMaxEntries] = {};
    int tabStops[kMaxEntries] = {};
};
FocusList FocusLists[kPageCount];

struct FocusEntry {
    uint16_t id;
    int tabStop;
};
struct FocusTable {
    const FocusEntry* entries;
    int count;
};
constexpr int T = 1;
const FocusEntry kResults[] = {{806, T}, {807, T}, {805, T}, {823, 0},
                               {809, 0}, {808, T}, {810, 0}, {700, T}};
const FocusEntry kCpu[] = {{800, T},  {400, T}, {401, 0}, {402, 0},  {403, 0}, {404, 0},
                           {1010, T}, {405, 0}, {406, 0}, {1011, T}, {701, T}};
const FocusEntry kDisks[] = {{801, T}, {407, 0}, {408, 0}, {409, 0}, {920, T},
                             {410, T}, {411, 0}, {412, 0}, {921, T}, {702, T}};
const FocusEntry kVideo[] = {{802, T}, {413, T}, {414, 0}, {415, 0},  {416, 0},  {417, 0},
                             {418, 0}, {419, 0}, {420, 0}, {1020, T}, {1021, T}, {703, T}};
const FocusEntry kAppls[] = {{421, T}, {422, 0}, {1012, T}, {423, 0}, {1013, T}, {704, T}};
const FocusEntry kUser[] = {{424, T},  {1014, T}, {1017, T}, {1015, T},
                            {1018, T}, {1016, T}, {1019, T}, {705, T}};
const FocusEntry kOptions[] = {{819, T}, {820, 0}, {821, T}, {822, 0}, {922, T}, {923, T}, {706, T}};
const FocusEntry kLogging[] = {{812, T}, {813, 0}, {814, 0}, {815, 0}, {816, T},
                               {817, 0}, {818, 0}, {811, T}, {707, T}};
const FocusEntry kMacro[] = {{1032, T}, {823, T}, {827, T}, {826, 0}, {829, 0}, {828, 0}, {708, T}};

#define KS_TABLE(t)                                                                                          \
    { t, static_cast<int>(std::size(t)) }
const FocusTable kFocusTables[kPageCount] = {
    KS_TABLE(kResults), KS_TABLE(kCpu),     KS_TABLE(kDisks),   KS_TABLE(kVideo), KS_TABLE(kAppls),
    KS_TABLE(kUser),    KS_TABLE(kOptions), KS_TABLE(kLogging), KS_TABLE(kMacro),
};
#undef KS_TABLE

// The entry that holds the focus window or its parent (the text field inside a spin button);
// the last match counts.
bool FindFocus(int* page, int* entry) {
    HWND focus = QueryFocus();
    if (!focus)
        return false;
    HWND parent = QueryWindow(focus, QW_PARENT);
    bool found = false;
    for (int p = 0; p < kPageCount; ++p)
        for (int e = 0; e < FocusLists[p].count; ++e) {
            HWND handle = FocusLists[p].handles[e];
            if (handle && (handle == focus || handle == parent)) {
                *page = p;
                *entry = e;
                found = true;
            }
        }
    return found;
}

int TopPageIndex() {
    uint32_t top = static_cast<uint32_t>(SendMsg(Notebook, BKM_QUERYPAGEID, 0, BKA_TOP));
    for (int page = 0; page < kPageCount; ++page)
        if (PageIds[page] == top)
            return page;
    return -1;
}
} // namespace

void BuildFocusLists() {
    for (int page = 0; page < kPageCount; ++page) {
        FocusList& list = FocusLists[page];
        list.count = kFocusTables[page].count;
        for (int e = 0; e < list.count; ++e) {
            list.handles[e] = WindowFromID(PageWindows[page], kFocusTables[page].entries[e].id);
            list.tabStops[e] = kFocusTables[page].entries[e].tabStop;
        }
    }
}

void FocusFirstControl(int page) {
    if (page >= 0 && page < kPageCount && FocusLists[page].count > 0)
        SetFocus(FocusLists[page].handles[0]);
}

int PageOfFocus() {
    int page = -1, entry = 0;
    return FindFocus(&page, &entry) ? page : -1;
}

MResult NavigateByKey(uint32_t flags, uint16_t virtualKey) {
    if (flags & KC_KEYUP)
        return 0;
    int page = -1, entry = 0;
    if (!FindFocus(&page, &entry)) {
        page = TopPageIndex();
        entry = 0;
        if (page < 0)
            return 1;
    }
    const FocusList& list = FocusLists[page];
    int n = list.count;
    if (n == 0)
        return 1;
    int direction = 0;
    bool tabStopsOnly = false;
    switch (virtualKey) {
    case VK_TAB:
        direction = 1;
        tabStopsOnly = true;
        break;
    case VK_BACKTAB:
        direction = -1;
        tabStopsOnly = true;
        break;
    case VK_LEFT:
    case VK_UP:
        direction = -1;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        direction = 1;
        break;
    default:
        return 1;
    }
    // A disabled control cannot take the focus; the keys pass over it to the next one in the
    // list, so that a disabled button never stops the way through a page.
    int next = entry;
    for (int step = 1; step <= n; ++step) {
        int candidate = ((entry + direction * step) % n + n) % n;
        if (tabStopsOnly && !list.tabStops[candidate])
            continue;
        if (!IsWindowEnabled(list.handles[candidate]))
            continue;
        next = candidate;
        break;
    }
    SetFocus(list.handles[next]);
    return 0;
}

void ContextHelp(bool menuHasFocus) {
    if (menuHasFocus) {
        ShowHelpPanel(kMenuBarHelpPanel);
        return;
    }
    int page = PageOfFocus();
    if (page >= 0)
        ShowHelpPanel(kHelpButtonBase + page);
    else
        ShowGeneralHelp();
}
