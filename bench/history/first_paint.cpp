// The History window's time to its first screen: from making the window to the first paint of
// both the run list and the trend chart, over two stores side by side (interleaved A B A B ...),
// each time a new window and a new connection to the store.
//   history_first_paint STORE_A STORE_B [PAIRS]
// Prints the median of each store and the median of the pairs' ratios B / A.
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "history/window.h"
#include "bench/median.h"

namespace {

// Notes the first paint of a widget.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double FirstPaintMs(const QString& store) {
    QElapsedTimer clock;
    clock.start();
    auto* window = new history::HistoryWindow;
    PaintWatch list, trend;
    window->runsView()->viewport()->installEventFilter(&list);
    window->trendView()->viewport()->installEventFilter(&trend);
    QString error;
    if (!window->open(store, &error)) {
        std::fprintf(stderr, "history_first_paint: %s\n", qPrintable(error));
        std::exit(1);
    }
    window->show();
    while (!list.painted || !trend.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 60000) {
            std::fprintf(stderr, "history_first_paint: no paint within a minute\n");
            std::exit(1);
        }
    }
    double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: history_first_paint STORE_A STORE_B [PAIRS]\n", stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString a = QString::fromLocal8Bit(argv[1]), b = QString::fromLocal8Bit(argv[2]);
    int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    FirstPaintMs(a); // the first window pays for the fonts and the style once
    FirstPaintMs(b);
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < pairs; ++i) {
        as.push_back(FirstPaintMs(a));
        bs.push_back(FirstPaintMs(b));
        ratios.push_back(bs.back() / as.back());
    }
    std::printf("A %s: median %.1f ms\nB %s: median %.1f ms\nB/A: median ratio %.3f (%d interleaved pairs)\n",
                argv[1], bench::Median(as), argv[2], bench::Median(bs), bench::Median(ratios), pairs);
    return 0;
}
