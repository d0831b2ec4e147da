// A tour of the History window for screenshots: opens it on the real display over the store
// named on the command line, chooses the two newest runs of this machine, shows each page in
// turn, prints "SHOT name" and waits until "name.done" appears in KS_SHOT_DIR (the screenshot
// script creates it once it has taken its picture).
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>

#include "history/window.h"

namespace {

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Shoot(const char* dir, const char* name) {
    std::printf("SHOT %s\n", name);
    std::fflush(stdout);
    std::filesystem::path done = std::filesystem::path(dir) / (std::string(name) + ".done");
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(done) && timer.elapsed() < 30000)
        Pump(50);
}

} // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("KS_SHOT_DIR");
    if (!dir || argc != 2) {
        std::fprintf(stderr, "usage: KS_SHOT_DIR=DIR history_tour STORE\n");
        return 2;
    }
    QApplication app(argc, argv);
    history::HistoryWindow window;
    QString error;
    if (!window.open(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "history_tour: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    window.move(10, 10);
    window.show();
    // The newest and the oldest run of the newest run's machine.
    QStringList chosen;
    QString machine;
    for (int row = 0; !window.runIdAt(row).isEmpty(); ++row) {
        QModelIndex index = window.runsView()->model()->index(row, 2);
        if (machine.isEmpty())
            machine = index.data().toString();
        if (index.data().toString() == machine) {
            if (chosen.size() == 2)
                chosen.removeLast();
            chosen << window.runIdAt(row);
        }
    }
    window.selectRuns(chosen);
    Pump(800);
    const char* pages[] = {"trend", "comparison", "memory"};
    for (int page = 0; page < 3; ++page) {
        window.tabs()->setCurrentIndex(page);
        Pump(600);
        Shoot(dir, pages[page]);
    }
    return 0;
}
