// The program a user compares Kestrelon's own start-up with: a plain Qt Widgets program that
// shows a 900 x 700 window and quits as soon as its event loop has shown it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(900, 700);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
