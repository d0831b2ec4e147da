// Entry fields (WC_ENTRYFIELD): one-line text entry (QLineEdit) with a text limit.
#include <QLineEdit>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

class EntryField : public QLineEdit {
  public:
    EntryField(HWND window, QWidget* parent) : QLineEdit(parent) {
        connect(this, &QLineEdit::textEdited, this, [this, window] {
            changed_ = true;
            Notify(window, EN_CHANGE);
        });
    }
    bool changed_ = false;
};

EntryField* FieldOf(HWND window) {
    Window* w = Live(window);
    return w ? dynamic_cast<EntryField*>(w->widget.data()) : nullptr;
}

} // namespace

// The procedure of WC_ENTRYFIELD windows (main thread).
// NOTE: EN_CHANGE reports the user's edits; texts set by the program do not notify.
MResult EntryFieldProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    EntryField* field = FieldOf(window);
    if (!field)
        return DefWindowProc(window, message, p1, p2);
    switch (message) {
    case EM_SETTEXTLIMIT:
        field->setMaxLength(p1 > 0 ? static_cast<int>(std::min<MParam>(p1, 32767)) : 32767);
        return 1;
    case EM_QUERYCHANGED: {
        bool changed = field->changed_;
        field->changed_ = false;
        return changed ? 1 : 0;
    }
    case WM_FOCUSCHANGE:
        Notify(window, LowWord(p2) & 1 ? EN_SETFOCUS : EN_KILLFOCUS);
        return DefWindowProc(window, message, p1, p2);
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

QWidget* CreateEntryFieldWidget(HWND window, QWidget* parent, const char* /*text*/) {
    Window* w = Live(window);
    auto* field = new EntryField(window, parent);
    field->setFrame(true);
    field->setReadOnly(w->style & ES_READONLY);
    field->setFocusPolicy(Qt::StrongFocus);
    if (w->style & ES_MARGIN)
        field->setTextMargins(2, 0, 2, 0);
    return field;
}

} // namespace pf
