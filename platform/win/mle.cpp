// Multi-line text (WC_MLE): a QPlainTextEdit with insertion at the selection, deletion, export
// with CR LF line ends, colours, scrolling and the clipboard.
//
// Character positions count a line end as one character. Every change of the text, by the user
// or by one of these messages, notifies the owner once with MLN_CHANGE.
//
// Appends cost the length of the text appended and a shown editor repaints once per frame of its
// screen, however many changes the frame saw. Text that a message appends after the text of a
// read-only editor waits in the editor's tail, and reaches the document with the frame's end or
// with the next message or user input, whichever comes first, so every message sees the whole
// text (a display emptied and given a new text takes it at once). The repaints of a shown editor
// changed by messages wait for the frame's end too, so the user sees the frame's last state (a
// display emptied and refilled never shows empty).
//
// Invariant (main thread): the tail is non-empty only while the frame timer runs, the editor is
// read-only and the cursor, without a selection, is at the document's end.
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

class MleWidget : public QPlainTextEdit {
  public:
    MleWidget(HWND window, QWidget* parent) : QPlainTextEdit(parent), window_(window), frame_(this) {
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (codeChange_ == 0)
                Notify(window_, MLN_CHANGE);
        });
        frame_.setSingleShot(true);
        connect(&frame_, &QTimer::timeout, this, [this] { EndFrame(); });
    }

    // Put the tail into the document: at the end, the cursor after it, scrolled into view.
    void Settle() {
        if (tail_.isEmpty())
            return;
        QString text;
        text.swap(tail_);
        ++codeChange_; // the append notified when it was made
        QTextCursor c = textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(text);
        setTextCursor(c);
        ensureCursorVisible();
        --codeChange_;
    }

    // The frame's end: the tail reaches the document and held repaints are made, once.
    void EndFrame() {
        frame_.stop();
        Settle();
        if (held_) {
            held_ = false;
            setUpdatesEnabled(true);
        }
    }

    HWND window_;
    int codeChange_ = 0; // > 0 while a message changes the text (it notifies once itself)
    int limit_ = 0;
    int32_t backColor_ = SYSCLR_ENTRYFIELD;
    int32_t textColor_ = CLR_BLACK;
    QString tail_;      // appended text not yet in the document
    QTimer frame_;      // runs until the end of the frame in which a message changed the editor
    bool held_ = false; // repaints are off until the frame's end

  protected:
    // User input acts on the whole text.
    bool event(QEvent* event) override {
        if (IsInput(event->type()))
            Settle();
        return QPlainTextEdit::event(event);
    }
    bool viewportEvent(QEvent* event) override {
        if (IsInput(event->type()))
            Settle();
        return QPlainTextEdit::viewportEvent(event);
    }

  private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
            return true;
        default:
            return false;
        }
    }
};

MleWidget* MleOf(HWND window) {
    Window* w = Live(window);
    return w ? dynamic_cast<MleWidget*>(w->widget.data()) : nullptr;
}

// Text of the application (CR LF, CR or LF line ends) as the editor's text.
QString EditorText(const char* text) {
    QString s = ToQ(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

// The length of the document, without the tail.
int Length(MleWidget* e) {
    return e->document()->characterCount() - 1;
}

// The length of one frame of the editor's screen, in milliseconds (60 Hz when unknown).
int FrameMs(MleWidget* e) {
    QScreen* screen = e->screen();
    const double hz = screen ? screen->refreshRate() : 0.0;
    return hz >= 24.0 && hz <= 500.0 ? static_cast<int>(1000.0 / hz + 0.5) : 16;
}

// A message changes the editor: its repaints (when shown) wait for the end of the frame, so the
// changes that follow in the same frame add nothing to paint.
// NOTE: updates of the widget are off until then; exposures by the window system still paint.
void ChangeInFrame(MleWidget* e) {
    if (e->frame_.isActive())
        return;
    if (e->isVisible()) {
        e->setUpdatesEnabled(false);
        e->held_ = true;
    }
    e->frame_.start(FrameMs(e));
}

// An append that may wait in the tail: the text goes after the text already in a read-only
// editor with no text limit.
bool AppendsToTail(MleWidget* e) {
    if (!e->tail_.isEmpty())
        return true;
    if (!e->isReadOnly() || e->limit_ > 0)
        return false;
    QTextCursor c = e->textCursor();
    const int length = Length(e);
    return length > 0 && !c.hasSelection() && c.position() == length;
}

int Clamp(MParam value, int length) {
    if (value < 0)
        return 0;
    if (value > length)
        return length;
    return static_cast<int>(value);
}

// Runs one change made by a message: no notification per step, one at the end if it changed.
template <typename Fn> MResult Change(MleWidget* e, Fn fn) {
    int before = e->document()->revision();
    ++e->codeChange_;
    MResult result = fn();
    --e->codeChange_;
    if (e->document()->revision() != before)
        Notify(e->window_, MLN_CHANGE);
    return result;
}

void SetColor(MleWidget* e, QPalette::ColorRole role, int32_t color) {
    QPalette palette = e->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, ColorOf(color));
    e->setPalette(palette);
    e->viewport()->setPalette(palette);
}

MResult Handle(MleWidget* e, HWND window, uint32_t message, MParam p1, MParam p2) {
    // The two steps of an append at the end (select the end, insert) keep the tail; every other
    // message sees the whole text in the document.
    if (!e->tail_.isEmpty()) {
        const int end = Length(e) + static_cast<int>(e->tail_.size());
        const bool selectsEnd = message == MLM_SETSEL && p1 >= end && p2 >= end;
        if (message != MLM_INSERT && !selectsEnd)
            e->Settle();
        else if (selectsEnd)
            return 1;
    }
    switch (message) {
    case MLM_INSERT:
    case MLM_SETSEL:
    case MLM_DELETE:
    case MLM_SETFIRSTCHAR:
    case MLM_CUT:
    case MLM_PASTE:
    case MLM_CLEAR:
    case MLM_SETTEXT:
        ChangeInFrame(e);
        break;
    default:
        break;
    }
    switch (message) {
    case MLM_SETTEXTLIMIT:
        e->limit_ = p1 > 0 ? static_cast<int>(std::min<MParam>(p1, 0x7FFFFFFF)) : 0;
        return 1;
    case MLM_INSERT: {
        if (!p1)
            return 0;
        QString text = EditorText(reinterpret_cast<const char*>(p1));
        if (AppendsToTail(e)) {
            if (text.isEmpty())
                return 0;
            e->tail_ += text;
            Notify(window, MLN_CHANGE);
            return static_cast<MResult>(text.size());
        }
        if (e->limit_ > 0) {
            QTextCursor c = e->textCursor();
            int room = e->limit_ - (Length(e) - (c.selectionEnd() - c.selectionStart()));
            if (room < text.size())
                text.truncate(std::max(0, room));
        }
        return Change(e, [&] {
            QTextCursor c = e->textCursor();
            c.insertText(text);
            e->setTextCursor(c);
            e->ensureCursorVisible();
            return static_cast<MResult>(text.size());
        });
    }
    case MLM_SETSEL: {
        int length = Length(e);
        QTextCursor c = e->textCursor();
        c.setPosition(Clamp(p1, length));
        c.setPosition(Clamp(p2, length), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
        return 1;
    }
    case MLM_QUERYSEL:
        return e->textCursor().position();
    case MLM_DELETE: {
        int length = Length(e);
        int start = Clamp(p1, length);
        int end = p2 <= 0 ? start : Clamp(static_cast<MParam>(start) + std::min<MParam>(p2, length), length);
        if (end <= start)
            return 0;
        return Change(e, [&] {
            QTextCursor c(e->document());
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            return static_cast<MResult>(end - start);
        });
    }
    case MLM_EXPORT: {
        auto* out = reinterpret_cast<std::string*>(p1);
        QString text = e->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QChar('\n'));
        text.replace(QChar::LineSeparator, QChar('\n'));
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        std::string bytes = FromQ(text);
        if (out)
            *out = bytes;
        return static_cast<MResult>(bytes.size());
    }
    case MLM_QUERYTEXTLENGTH:
        return Length(e);
    case MLM_SETBACKCOLOR: {
        int32_t previous = e->backColor_;
        e->backColor_ = static_cast<int32_t>(p1);
        SetColor(e, QPalette::Base, e->backColor_);
        return previous;
    }
    case MLM_QUERYBACKCOLOR:
        return e->backColor_;
    case MLM_SETTEXTCOLOR: {
        int32_t previous = e->textColor_;
        e->textColor_ = static_cast<int32_t>(p1);
        SetColor(e, QPalette::Text, e->textColor_);
        return previous;
    }
    case MLM_SETFIRSTCHAR: {
        QTextBlock block = e->document()->findBlock(Clamp(p1, Length(e)));
        e->verticalScrollBar()->setValue(block.isValid() ? block.firstLineNumber() : 0);
        e->horizontalScrollBar()->setValue(0);
        return 1;
    }
    case MLM_QUERYFIRSTCHAR: {
        QTextCursor c = e->cursorForPosition(QPoint(0, 0));
        return c.block().position();
    }
    case MLM_SETREADONLY: {
        bool previous = e->isReadOnly();
        e->setReadOnly(p1 != 0);
        return previous ? 1 : 0;
    }
    case MLM_COPY:
        e->copy();
        return 1;
    case MLM_CUT:
        if (e->isReadOnly())
            return 0;
        return Change(e, [&] {
            e->cut();
            return static_cast<MResult>(1);
        });
    case MLM_PASTE:
        if (e->isReadOnly())
            return 0;
        return Change(e, [&] {
            e->paste();
            return static_cast<MResult>(1);
        });
    case MLM_CLEAR:
        if (e->isReadOnly())
            return 0;
        return Change(e, [&] {
            QTextCursor c = e->textCursor();
            c.removeSelectedText();
            e->setTextCursor(c);
            return static_cast<MResult>(1);
        });
    case MLM_SETTEXT: {
        QString text = EditorText(reinterpret_cast<const char*>(p1));
        return Change(e, [&] {
            e->setPlainText(text);
            return static_cast<MResult>(1);
        });
    }
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

} // namespace

// The procedure of WC_MLE windows (main thread).
// NOTE: character positions and lengths count a line end as one character (the export has two,
// CR LF); texts in are UTF-8 when valid, otherwise Latin-1, and the export is UTF-8.
MResult MleProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    MleWidget* e = MleOf(window);
    if (!e)
        return DefWindowProc(window, message, p1, p2);
    return Handle(e, window, message, p1, p2);
}

// Create the editor of a WC_MLE window.
// NOTE: without MLS_HSCROLL or MLS_VSCROLL the editor shows no scroll bar in that direction;
// MLS_HSCROLL keeps lines unbroken, otherwise they wrap at the window's width only with
// MLS_WORDWRAP. Read-only editors keep no undo history (the results pane grows large).
QWidget* CreateMleWidget(HWND window, QWidget* parent, const char* text) {
    Window* w = Live(window);
    auto* e = new MleWidget(window, parent);
    uint32_t style = w->style;
    e->setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    e->setLineWrapMode((style & MLS_WORDWRAP) && !(style & MLS_HSCROLL) ? QPlainTextEdit::WidgetWidth
                                                                        : QPlainTextEdit::NoWrap);
    e->setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    e->setReadOnly(style & MLS_READONLY);
    e->setUndoRedoEnabled(!(style & MLS_READONLY));
    e->setTabChangesFocus(false);
    e->setFocusPolicy((style & MLS_READONLY) ? Qt::ClickFocus : Qt::StrongFocus);
    SetColor(e, QPalette::Base, (style & MLS_READONLY) ? SYSCLR_WINDOW : SYSCLR_ENTRYFIELD);
    e->backColor_ = (style & MLS_READONLY) ? SYSCLR_WINDOW : SYSCLR_ENTRYFIELD;
    if (text && *text) {
        ++e->codeChange_;
        e->setPlainText(EditorText(text));
        --e->codeChange_;
    }
    return e;
}

} // namespace pf
