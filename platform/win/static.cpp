// Static controls (WC_STATIC): one-line texts (QLabel) and group boxes (QGroupBox).
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

#include "platform/win/win_internal.h"

namespace pf {

// The procedure of WC_STATIC windows: nothing of their own beyond the default.
MResult StaticProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    return DefWindowProc(window, message, p1, p2);
}

// Create a label (a picture for SS_BITMAP), or a group box for SS_GROUPBOX. None takes the focus.
QWidget* CreateStaticWidget(HWND window, QWidget* parent, const char* text) {
    Window* w = Live(window);
    if (w->style & SS_GROUPBOX) {
        w->kind = Kind::GroupBox;
        auto* box = new QGroupBox(parent);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    auto* label = new QLabel(parent);
    if (w->style & SS_BITMAP) {
        // The picture at its own size: the window takes the size of the picture.
        QPixmap picture = QPixmap::fromImage(ReadPicture(ToQ(text)));
        label->setPixmap(picture);
        label->setProperty(kPictureProperty, ToQ(text));
        std::lock_guard<std::mutex> guard(TreeLock());
        if (!picture.isNull() && (w->pos.cx <= 0 || w->pos.cy <= 0)) {
            w->pos.cx = picture.width();
            w->pos.cy = picture.height();
        }
        return label;
    }
    label->setAlignment(((w->style & SS_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

} // namespace pf
