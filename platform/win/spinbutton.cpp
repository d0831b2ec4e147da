// Spin buttons (WC_SPINBUTTON): a one-line field with arrows stepping through a list of strings.
#include <QAbstractSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QValidator>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// A QAbstractSpinBox over a list of strings; the arrows step through it, wrapping at its ends.
class ListSpinBox : public QAbstractSpinBox {
  public:
    ListSpinBox(HWND window, QWidget* parent) : QAbstractSpinBox(parent), window_(window) {
        setWrapping(true);
        setAccelerated(false);
        setKeyboardTracking(true);
    }
    QLineEdit* Field() const { return lineEdit(); }

    void SetList(QStringList items) {
        items_ = std::move(items);
        index_ = items_.isEmpty() ? -1 : 0;
        Show();
    }
    bool SetIndex(MParam index) {
        if (index < 0 || index >= items_.size())
            return false;
        index_ = static_cast<int>(index);
        Show();
        return true;
    }
    // CurrentIndex: the entry the field shows; a typed text that names an entry selects it.
    int CurrentIndex() {
        int typed = static_cast<int>(items_.indexOf(lineEdit()->text()));
        if (typed >= 0)
            index_ = typed;
        return index_;
    }
    QString Text() const { return lineEdit()->text(); }
    const QStringList& Items() const { return items_; }
    // KeepToList: the field takes no text that names no entry; what is typed on the way to one
    // (a prefix of it) shows the current entry again when the field is left or read.
    void KeepToList() { keepsToList_ = true; }
    void ShowCurrentUnlessTyped() {
        if (keepsToList_ && !items_.contains(lineEdit()->text()))
            Show();
    }

    void stepBy(int steps) override {
        if (items_.isEmpty())
            return;
        int n = static_cast<int>(items_.size());
        int start = CurrentIndex() < 0 ? 0 : index_;
        index_ = ((start + steps) % n + n) % n;
        Show();
        Notify(window_, SPBN_CHANGE);
    }

  protected:
    StepEnabled stepEnabled() const override {
        return items_.isEmpty() ? StepNone : (StepUpEnabled | StepDownEnabled);
    }
    void focusOutEvent(QFocusEvent* event) override {
        ShowCurrentUnlessTyped();
        QAbstractSpinBox::focusOutEvent(event);
    }

  private:
    void Show() { lineEdit()->setText(index_ >= 0 ? items_[index_] : QString()); }
    HWND window_;
    QStringList items_;
    int index_ = -1;
    bool keepsToList_ = false;
};

// Digits only, any number of them (also none, while the user types); with a list, only an entry
// of it or the beginning of one. NOTE: a plain check rather than a regular expression, whose
// engine would compile itself into the process at every start.
class DigitsValidator : public QValidator {
  public:
    explicit DigitsValidator(ListSpinBox* spin) : QValidator(spin), spin_(spin) {}
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        const QStringList& items = spin_->Items();
        if (items.isEmpty() || items.contains(input))
            return Acceptable;
        for (const QString& item : items)
            if (item.startsWith(input))
                return Intermediate;
        return Invalid;
    }

  private:
    ListSpinBox* spin_;
};

ListSpinBox* SpinOf(HWND window) {
    Window* w = Live(window);
    return w ? dynamic_cast<ListSpinBox*>(w->widget.data()) : nullptr;
}

} // namespace

// The procedure of WC_SPINBUTTON windows (main thread).
// NOTE: SPBM_QUERYVALUE gives the field's text as shown (also a typed one) and the index of the
// entry it names, or of the entry last shown when the typed text names none. A digits-only spin
// button with a list keeps to it: it takes no text beyond its entries, and a text typed halfway
// to one shows the current entry again when the field is left or read.
MResult SpinButtonProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    ListSpinBox* spin = SpinOf(window);
    if (!spin)
        return DefWindowProc(window, message, p1, p2);
    switch (message) {
    case SPBM_SETARRAY: {
        QStringList items;
        auto* list = reinterpret_cast<const char* const*>(p1);
        for (MParam i = 0; list && i < p2; ++i)
            items << ToQ(list[i]);
        spin->SetList(items);
        return 1;
    }
    case SPBM_SETCURRENTVALUE:
        return spin->SetIndex(p1) ? 1 : 0;
    case SPBM_QUERYVALUE: {
        spin->ShowCurrentUnlessTyped();
        int index = spin->CurrentIndex();
        if (auto* out = reinterpret_cast<std::string*>(p1))
            *out = FromQ(spin->Text());
        return index;
    }
    case SPBM_SETTEXTLIMIT:
        spin->Field()->setMaxLength(p1 > 0 ? static_cast<int>(std::min<MParam>(p1, 32767)) : 32767);
        return 1;
    case WM_FOCUSCHANGE:
        if (LowWord(p2) & 1)
            Notify(window, SPBN_SETFOCUS);
        return DefWindowProc(window, message, p1, p2);
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

QWidget* CreateSpinButtonWidget(HWND window, QWidget* parent, const char* /*text*/) {
    Window* w = Live(window);
    auto* spin = new ListSpinBox(window, parent);
    if (w->style & SPBS_READONLY)
        spin->Field()->setReadOnly(true);
    if (w->style & SPBS_NUMERICONLY) {
        spin->Field()->setValidator(new DigitsValidator(spin));
        spin->KeepToList();
    }
    spin->setAlignment((w->style & SPBS_JUSTRIGHT) ? Qt::AlignRight | Qt::AlignVCenter
                                                   : Qt::AlignLeft | Qt::AlignVCenter);
    spin->setFocusPolicy(Qt::StrongFocus);
    return spin;
}

} // namespace pf
