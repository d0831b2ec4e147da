// The termination signals in the main loop, and Qt's own reports of a thread or a picture it
// could not have.
//
// Invariants: main thread only; the notifier lives as long as the application.
#include <QApplication>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "platform/win/win_internal.h"

namespace pf {
namespace {
void (*signalHandler)(int signal) = nullptr;
constexpr int kMaxModalDepth = 8; // dialogs over dialogs that a signal closes
QtMessageHandler previousMessageHandler = nullptr;

// Qt cannot do without what these report: a drawing that waits for a worker thread that never
// started waits for ever, and a picture that could not be made is drawn into nowhere.
void WatchQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error")))
        EndForShortage("not enough memory to start a thread");
    // A widget painted without the picture it paints into: the picture could not be had, and
    // the report that ends the process follows at once, so this warning is not a line of its own.
    if (message.startsWith(QLatin1String("QWidget::paintEngine: Should no longer be called")))
        return;
    if (message.startsWith(QLatin1String("QImage: out of memory")) ||
        message.startsWith(QLatin1String("QPainter::begin: Paint device returned engine == 0")))
        EndForShortage("not enough memory for a picture");
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
}
} // namespace

// WatchTerminationSignals: SIGINT, SIGTERM and SIGHUP reach handler on the main thread, through
// the event loop, with the signal's number.
void WatchTerminationSignals(void (*handler)(int signal)) {
    signalHandler = handler;
    static QSocketNotifier* notifier = nullptr;
    if (notifier)
        return;
    int fd = CatchTerminationSignals();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        while (int signal = TakeTerminationSignal()) {
            // Nobody answers a box the program is ending under: the layer's boxes end as
            // unanswered (also those modal to no window) and Qt's modal dialogs are closed, as
            // their close buttons would, so their loops give the handler's close its way.
            EndLayerDialogs();
            for (int open = 0; open < kMaxModalDepth; ++open) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal)
                    break;
                modal->close();
            }
            if (signalHandler)
                signalHandler(signal);
        }
    });
}

// WatchShortages: Qt's reports of a thread or a picture it could not have end the process with
// the line of EndForShortage; every other message goes its usual way.
void WatchShortages() {
    static bool installed = false;
    if (!installed)
        previousMessageHandler = qInstallMessageHandler(WatchQtMessages);
    installed = true;
    // A process that ends at once still removes the runtime directory it made for Qt.
    SetProcessEndHook(RemovePrivateRuntimeDirectory);
}

} // namespace pf
