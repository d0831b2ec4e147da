// The control classes by name, and the texts of controls.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// Ties class names to the code behind them, and moves text between callers and the Qt widgets that
// show it. A lookup by class name yields the row holding a control's kind, window procedure and
// widget factory. The two text functions instead probe the live window's widget for its Qt type,
// and convert where the program's form differs from Qt's: mnemonics on buttons, line ends in
// multi-line editors. Both touch widgets directly, so they belong on the main thread.
const ControlKind kControlKinds[] = {
    {"#5", Kind::Static, StaticProc, CreateStaticWidget},
    {"#3", Kind::Button, ButtonProc, CreateButtonWidget},
    {"#6", Kind::EntryField, EntryFieldProc, CreateEntryFieldWidget},
    {"#10", Kind::Mle, MleProc, CreateMleWidget},
    {"#32", Kind::SpinButton, SpinButtonProc, CreateSpinButtonWidget},
    {"#40", Kind::Notebook, NotebookProc, CreateNotebookWidget},
};

// Qt's "&" marks a mnemonic; the program's texts have none, so a literal "&" is doubled.
QString ButtonText(const QString& text) {
    QString s = text;
    // Doubling has to come before the tilde step, or the mnemonic's own "&" would be doubled too:
    // "~Cut & Paste" becomes "&Cut && Paste".
    s.replace(QChar('&'), QStringLiteral("&&"));
    s.replace(QChar('~'), QChar('&'));
    return s;
}

QString PlainButtonText(const QString& text) {
    QString s = text;
    // Character 0x1 holds the place of each literal "&" while single ones turn back into "~";
    // "&Cut && Paste" gives "~Cut & Paste" again.
    s.replace(QStringLiteral("&&"), QChar(0x1));
    s.replace(QChar('&'), QChar('~'));
    s.replace(QChar(0x1), QChar('&'));
    return s;
}

} // namespace

// The match is exact and case-sensitive. The result points into the static table, so callers never
// free it; an unlisted name gives null.
const ControlKind* FindControlKind(const std::string& className) {
    for (const ControlKind& kind : kControlKinds)
        if (className == kind.className)
            return &kind;
    return nullptr;
}

// SetControlText: the text of a control's widget (main thread); false for windows without one.
bool SetControlText(HWND window, const QString& text) {
    Window* w = Live(window);
    if (!w || !w->widget)
        return false;
    QWidget* widget = w->widget;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (w->style & SS_BITMAP) {
            // For a bitmap label the text names a picture. The name last shown is kept as a
            // property, so setting it again skips reading the image.
            if (label->property(kPictureProperty).toString() != text) {
                label->setPixmap(QPixmap::fromImage(ReadPicture(text)));
                label->setProperty(kPictureProperty, text);
            }
        } else
            label->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(ButtonText(text));
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setText(text);
    } else if (qobject_cast<QPlainTextEdit*>(widget)) {
        // The message carries a bare pointer, so the bytes need a named string that outlives the
        // call.
        std::string bytes = FromQ(text);
        MleProc(window, MLM_SETTEXT, reinterpret_cast<MParam>(bytes.c_str()), 0);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        // QAbstractSpinBox keeps its line edit accessor protected, hence the search among its
        // children.
        if (auto* edit = spin->findChild<QLineEdit*>())
            edit->setText(text);
    } else {
        return false;
    }
    return true;
}

// QueryControlText: the text a control shows (main thread); false for windows without one.
bool QueryControlText(HWND window, QString* text) {
    Window* w = Live(window);
    if (!w || !w->widget)
        return false;
    QWidget* widget = w->widget;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        *text = label->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        *text = box->title();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        *text = PlainButtonText(button->text());
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        *text = field->text();
    } else if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
        MleProc(window, MLM_QUERYTEXTLENGTH, 0, 0); // text still on its way joins the document
        *text = editor->document()->toRawText();
        // toRawText separates blocks with U+2029, so blocks "a" and "b" come back as the four
        // characters a, CR, LF, b.
        text->replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        auto* edit = spin->findChild<QLineEdit*>();
        *text = edit ? edit->text() : QString();
    } else {
        // Here the caller's string is left untouched.
        return false;
    }
    return true;
}

} // namespace pf
