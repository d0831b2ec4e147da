// InputBox: a modal box that asks for one line of text.
#include <QEventLoop>
#include <QInputDialog>

#include "platform/win/win_internal.h"

namespace pf {

// InputBox: the box runs on the main thread, modal to the owner's window; the calling thread waits.
bool InputBox(HWND owner, const std::string& title, const std::string& prompt, std::string* text) {
    bool accepted = false;
    RunOnMainThread([&] {
        QWidget* parent = WidgetOf(owner) ? WidgetOf(owner)->window() : nullptr;
        QInputDialog box(parent);
        box.setObjectName(QStringLiteral("ks_inputbox"));
        box.setWindowTitle(ToQ(title));
        box.setLabelText(ToQ(prompt));
        box.setInputMode(QInputDialog::TextInput);
        box.setTextValue(ToQ(text ? *text : std::string()));
        box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        loop.exec();
        accepted = box.result() == QDialog::Accepted;
        if (accepted && text)
            *text = FromQ(box.textValue());
    });
    return accepted;
}

} // namespace pf
