// The History window over the results store.
#include "history/window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "history/charts.h"
#include "history/fleet_page.h"
#include "history/history.h"
#include "history/report.h"

namespace history {

// ListTime: a run's start in the list ("2026-12-23 22:42:07", UTC like the column's head).
QString ListTime(const QString& isoUtc) {
    // Drops the four characters of " UTC", which the column's head already says; a text that ends
    // otherwise is passed on as it is.
    QString text = TimeText(isoUtc);
    return text.endsWith(QLatin1String(" UTC")) ? text.chopped(4) : text;
}

// The first characters of a run id that the list and the comparison show (as "results" takes a
// prefix of a run id).
constexpr int kShortRunId = 8;

QString TestNames(const QStringList& keywords) {
    QStringList names;
    for (const QString& keyword : keywords)
        names << TestName(keyword);
    return names.join(QStringLiteral(", "));
}

// The list of runs.
class RunsModel : public QAbstractTableModel {
  public:
    // The order ties together the names in headerData, the switch in data and the sample widths in
    // the window's constructor; ColumnCount must stay last.
    enum Column { Started, Run, Label, Machine, Status, Tests, ColumnCount };
    explicit RunsModel(QObject* parent) : QAbstractTableModel(parent) {}

    // SetRows: the list of the machine's runs with a record of test (either empty: all), its
    // first page read now and the next one each time the view reaches the end of what it holds.
    bool setRows(Source* from, const QString& fingerprint, const QString& test, QString* error) {
        // A reset makes the view forget its selection, so reloadRuns notes the chosen runs before
        // it calls this.
        beginResetModel();
        source = from;
        machine = fingerprint;
        shownTest = test;
        rows = source->runsPage(machine, shownTest, nullptr, kRunsPage, error);
        // A full page is taken to mean that more may follow. If the list ends exactly with a full
        // page, the next fetch comes back empty and clears the flag.
        more = error->isEmpty() && rows.size() == static_cast<size_t>(kRunsPage);
        endResetModel();
        return error->isEmpty();
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && more; }
    // Called by the view when it nears the end of the rows held. A failed read also clears more,
    // so the view does not keep asking a store that does not answer.
    void fetchMore(const QModelIndex& parent) override {
        if (parent.isValid() || !more || !source)
            return;
        QString problem;
        // rows.back() exists, because more is set only after a full page. It is read before the
        // insert below, which may move the rows.
        std::vector<RunItem> page = source->runsPage(machine, shownTest, &rows.back(), kRunsPage, &problem);
        more = problem.isEmpty() && page.size() == static_cast<size_t>(kRunsPage);
        if (page.empty())
            return;
        int first = rowCount();
        // The range is inclusive and has to be announced before rows changes, which is why an
        // empty page returns earlier.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        endInsertRows();
    }
    // Whole: whether every run of the list has been read.
    bool whole() const { return !more; }
    // At: the row with its details, read from the store the first time it is asked for.
    const RunItem& at(int row) const {
        RunItem& item = rows[static_cast<size_t>(row)];
        if (!item.detailed && source)
            source->details(&item, nullptr);
        return item;
    }
    // Head: the row as the list gave it, without reading its details.
    const RunItem& head(int row) const { return rows[static_cast<size_t>(row)]; }
    // Searches the pages read so far: a run further down the list gives -1 until the view has
    // fetched it.
    int find(const QString& runId) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].runId == runId)
                return static_cast<int>(i);
        return -1;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return QVariant();
        // Any role asked for a row reads its details, one query the first time. Views ask for the
        // rows they show, so the cost follows the scrolling and not the size of the store.
        const RunItem& item = at(index.row());
        if (role == Qt::ToolTipRole)
            return QStringLiteral("%1\n%2 records\n%3")
                .arg(item.runId)
                .arg(item.records)
                .arg(item.tests.join(' '));
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (index.column()) {
        case Started:
            return ListTime(item.startedUtc);
        case Run:
            return item.runId.left(kShortRunId);
        case Label:
            return item.label;
        case Machine:
            return item.hostName;
        case Tests:
            return TestNames(item.tests);
        case Status:
            return item.status();
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        const char* names[] = {"Started (UTC)", "Run", "Label", "Machine", "Status", "Tests"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
    }

  private:
    // Not owned: it belongs to the window, which sets it through setRows. Until then it is null,
    // and the methods here do without the store.
    Source* source = nullptr;
    QString machine, shownTest;
    // True while the store may hold runs beyond the last one in rows.
    bool more = false;
    mutable std::vector<RunItem> rows;
};

namespace {

// The comparison table's columns.
const char* const kComparisonColumns[] = {"Test",        "Change",     "Verdict", "p", "Threshold",
                                          "Base median", "New median", "Unit"};

// Gives for example: a1b2c3d4 (start time, “nightly”), the label and its comma being left out when
// there is none.
QString RunHead(const results::Run& run) {
    QString text = QStringLiteral("%1 (%2").arg(run.runId.left(kShortRunId), TimeText(run.startedUtc));
    if (!run.label.isEmpty())
        text += QStringLiteral(", \u201c%1\u201d").arg(run.label);
    return text + ")";
}

// The wait pointer while the store is read.
struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Kept for the next window that is created; one already open goes on with the store it has.
QString storeText;
// Becomes null by itself when the window is deleted on closing, which is how OpenHistoryWindow
// knows to make a new one.
QPointer<HistoryWindow> shownWindow;

} // namespace

// The help key does nothing while this is null.
void (*HelpHook)() = nullptr;

// Builds the widgets without touching the store: the charts start empty and the boxes unfilled
// until open calls refresh. The signals are connected last, after the starting charts are in
// place.
HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Kestrelon History"));
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    machineBox = new QComboBox(this);
    machineBox->setObjectName(QStringLiteral("machineFilter"));
    testBox = new QComboBox(this);
    testBox->setObjectName(QStringLiteral("testFilter"));
    auto* machineLabel = new QLabel(QStringLiteral("&Machine:"), this);
    machineLabel->setBuddy(machineBox);
    auto* testLabel = new QLabel(QStringLiteral("&Test:"), this);
    testLabel->setBuddy(testBox);
    filters->addWidget(machineLabel);
    filters->addWidget(machineBox, 2);
    filters->addWidget(testLabel);
    filters->addWidget(testBox, 1);
    filters->addStretch(1);
    QPushButton* refreshButton = Button(QStringLiteral("Re&fresh"), QStringLiteral("refresh"), this);
    refreshButton->setToolTip(QStringLiteral("Read the store again (F5)"));
    filters->addWidget(refreshButton);
    QPushButton* report = Button(QStringLiteral("Save &Report..."), QStringLiteral("saveReport"), this);
    filters->addWidget(report);
    layout->addLayout(filters);

    // The list above the charts: both have the window's whole width.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    model = new RunsModel(this);
    runs = new QTableView(splitter);
    runs->setObjectName(QStringLiteral("runs"));
    runs->setModel(model);
    runs->setSelectionBehavior(QAbstractItemView::SelectRows);
    runs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    runs->setWordWrap(false);
    runs->verticalHeader()->hide();
    runs->horizontalHeader()->setStretchLastSection(true);
    runs->setAlternatingRowColors(true);
    runs->verticalHeader()->setDefaultSectionSize(runs->fontMetrics().height() + 8);
    // Widths from the font, not the rows: a row's details are read only when it is shown.
    QFontMetrics metrics(runs->font());
    // One sample text for each column but the last, Tests, which stretches over the remaining
    // width.
    const char* widest[] = {"2026-12-31 23:59:59", "a1b2c3d4", "a label of a run", "hostname-of-lab",
                            "2 errors, halted"};
    for (int c = 0; c < static_cast<int>(std::size(widest)); ++c)
        runs->setColumnWidth(c, metrics.horizontalAdvance(QString::fromLatin1(widest[c])) + 16);

    pages = new QTabWidget(splitter);
    pages->setObjectName(QStringLiteral("pages"));
    // Makes one tab's page: a row of buttons over a chart, with beside, if given, to its right in
    // a splitter. It returns the page and the button row, so that the caller can put its own
    // widgets in front of the buttons.
    auto chartPage = [this](const QString& name, QChartView** view, QWidget* beside) {
        auto* page = new QWidget(pages);
        auto* box = new QVBoxLayout(page);
        auto* top = new QHBoxLayout;
        *view = new QChartView(page);
        (*view)->setObjectName(name + "View");
        (*view)->setRenderHint(QPainter::Antialiasing);
        (*view)->setMinimumSize(360, 260);
        // The handlers need the view itself. view is the address of a pointer and a parameter of
        // this lambda, gone by the time a button is clicked.
        QChartView* target = *view;
        QPushButton* copy = Button(QStringLiteral("&Copy"), name + "Copy", page);
        QPushButton* save = Button(QStringLiteral("Save &Picture..."), name + "Save", page);
        connect(copy, &QPushButton::clicked, this, [this, target] { copyChart(target); });
        connect(save, &QPushButton::clicked, this, [this, target] { saveChart(target); });
        top->addStretch(1);
        top->addWidget(copy);
        top->addWidget(save);
        box->addLayout(top);
        if (beside) {
            auto* split = new QSplitter(Qt::Horizontal, page);
            split->addWidget(*view);
            split->addWidget(beside);
            split->setStretchFactor(0, 1);
            split->setStretchFactor(1, 1);
            box->addWidget(split, 1);
        } else {
            box->addWidget(*view, 1);
        }
        return std::make_pair(page, top);
    };
    auto [trendPage, trendTop] = chartPage(QStringLiteral("trend"), &trend, nullptr);
    trendBox = new QComboBox(trendPage);
    trendBox->setObjectName(QStringLiteral("trendTest"));
    auto* trendLabel = new QLabel(QStringLiteral("Test &shown:"), trendPage);
    trendLabel->setBuddy(trendBox);
    trendTop->insertWidget(0, trendLabel);
    trendTop->insertWidget(1, trendBox);
    pages->addTab(trendPage, QStringLiteral("Trend"));

    // Made without a parent; the splitter in chartPage takes it over.
    table = new QTableWidget(0, static_cast<int>(std::size(kComparisonColumns)));
    table->setObjectName(QStringLiteral("comparisonTable"));
    QStringList heads;
    for (const char* head : kComparisonColumns)
        heads << QString::fromLatin1(head);
    table->setHorizontalHeaderLabels(heads);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    auto [comparisonPage, comparisonTop] = chartPage(QStringLiteral("comparison"), &comparison, table);
    comparisonLabel = new QLabel(comparisonPage);
    comparisonLabel->setObjectName(QStringLiteral("comparisonRuns"));
    comparisonLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    comparisonLabel->setWordWrap(true);
    comparisonTop->insertWidget(0, comparisonLabel, 1);
    pages->addTab(comparisonPage, QStringLiteral("Comparison"));

    auto [memoryPage, memoryTop] = chartPage(QStringLiteral("memory"), &memory, nullptr);
    (void)memoryTop;
    pages->addTab(memoryPage, QStringLiteral("Memory"));

    fleet = new FleetPage(pages);
    pages->addTab(fleet, QStringLiteral("Fleet"));

    // Fixes the order that the stretch factors rely on: index 0 is the list, index 1 the tabs,
    // sharing spare height 2 to 3.
    splitter->addWidget(runs);
    splitter->addWidget(pages);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);

    // A QChartView comes with an empty chart of its own; setChart replaces and deletes it.
    setChart(trend, TrendChart(Trend()));
    setChart(comparison, ComparisonChart(results::Comparison()));
    setChart(memory, MemoryChart(MemoryPicture()));

    // filling is true while the code itself changes the boxes or the selection, so that one
    // refresh does not set off a reload for every item added.
    connect(machineBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling)
            reloadRuns();
    });
    connect(testBox, &QComboBox::currentIndexChanged, this, [this] {
        if (filling)
            return;
        QString test = testBox->currentData().toString();
        // The filter also leads the trend to the same test. "All tests" carries an empty keyword
        // and leaves the trend where it is.
        if (!test.isEmpty() && trendBox->findData(test) >= 0)
            trendBox->setCurrentIndex(trendBox->findData(test));
        reloadRuns();
    });
    connect(trendBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling)
            showTrend();
    });
    // Bound to the present selection model: giving the view another model would replace that
    // object and lose this connection.
    connect(runs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!filling)
            chosenChanged();
    });
    // The Fleet page is read when its tab is first opened after a refresh.
    connect(pages, &QTabWidget::currentChanged, this, [this] { showFleetIfShown(); });
    connect(report, &QPushButton::clicked, this, [this] { saveReport(); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, this);
    connect(copyKey, &QShortcut::activated, this, [this] {
        if (QChartView* view = currentChart())
            copyChart(view);
    });
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    auto* closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, [] {
        if (HelpHook)
            HelpHook();
    });

    // Each side is capped at 92% of the usable screen: on 1280 x 720 the window opens at 1178 x
    // 662.
    QSize size(1180, 820);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.92);
    resize(size);
}

HistoryWindow::~HistoryWindow() = default;

// error must not be null, as its text goes to the status line. True means that the store was
// opened; reads that fail after that show up in the status line and not in the result.
bool HistoryWindow::open(const QString& text, QString* error) {
    WaitPointer wait;
    source = std::make_unique<Source>();
    if (!source->open(text, error)) {
        // The other methods test source for null and then do nothing, so a source that failed to
        // open must not stay.
        source.reset();
        tell(*error);
        return false;
    }
    refresh();
    return true;
}

void HistoryWindow::refresh() {
    if (!source)
        return;
    WaitPointer wait;
    // The choices made stay where the store still has them.
    QString machine = machineBox->currentData().toString(), test = testBox->currentData().toString(),
            shown = trendBox->currentData().toString();
    QString problem;
    std::vector<MachineItem> machines = source->machines(&problem);
    QStringList tests = source->tests(&problem);
    QString here = ThisMachine();
    // Set again below if the store knows this machine. Otherwise it stays empty and reloadRuns
    // falls back to the newest run's machine.
    thisMachine.clear();
    filling = true;
    machineBox->clear();
    machineBox->addItem(QStringLiteral("All machines"), QString());
    for (const MachineItem& m : machines) {
        machineBox->addItem(m.display() +
                                (m.fingerprint == here ? QStringLiteral(", this machine") : QString()),
                            m.fingerprint);
        if (m.fingerprint == here)
            thisMachine = here;
    }
    testBox->clear();
    testBox->addItem(QStringLiteral("All tests"), QString());
    trendBox->clear();
    for (const QString& t : tests) {
        testBox->addItem(TestName(t), t);
        trendBox->addItem(TestName(t), t);
    }
    // findData gives -1 for a choice that is gone, which becomes 0, the "All" entry. An "All"
    // choice has empty data and finds entry 0 as well.
    machineBox->setCurrentIndex(std::max(0, machineBox->findData(machine)));
    testBox->setCurrentIndex(std::max(0, testBox->findData(test)));
    // If the test is gone, the box stays on the first one, which Qt makes current when an item is
    // added to an empty box.
    if (trendBox->findData(shown) >= 0)
        trendBox->setCurrentIndex(trendBox->findData(shown));
    filling = false;
    reloadRuns();
    // The Fleet page reads every run's figures: only when it is shown, not for the first screen.
    fleetStale = true;
    showFleetIfShown();
    // The list reads its runs a page at a time: the line names the store's count of runs.
    int count = source->runCount(&problem);
    tell(problem.isEmpty() ? QStringLiteral("%1 runs in %2").arg(count).arg(source->target().display()) : problem);
}

// Called on every change of tab and after a refresh. It acts when three things hold: the figures
// are stale, a store is open and the Fleet tab is in front.
void HistoryWindow::showFleetIfShown() {
    if (!fleetStale || !source || pages->currentWidget() != fleet)
        return;
    WaitPointer wait;
    // Cleared before the read, so going back and forth between tabs does not read the store again
    // until the next refresh.
    fleetStale = false;
    fleet->reload(source.get());
}

// An out-of-range row gives an empty id. It uses head, so asking for an id does not read the row's
// details.
QString HistoryWindow::runIdAt(int row) const {
    return row >= 0 && row < model->rowCount() ? model->head(row).runId : QString();
}

void HistoryWindow::selectRuns(const QStringList& runIds) {
    QItemSelection selection;
    for (const QString& id : runIds) {
        int row = model->find(id);
        // Ids that are not among the rows read so far are passed over. The range spans every
        // column because selectedRows, used by chosenRuns, reports a row only when all of it is
        // selected.
        if (row >= 0)
            selection.select(model->index(row, 0), model->index(row, RunsModel::ColumnCount - 1));
    }
    runs->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The order matters: note the chosen runs, replace the list, settle the main machine, draw the
// trend that depends on it, then restore the selection and draw the pages that depend on that.
void HistoryWindow::reloadRuns() {
    if (!source)
        return;
    WaitPointer wait;
    // Ids and not row numbers, because a run can stand in another row of the new list.
    QStringList kept = chosenRuns();
    QString problem;
    filling = true;
    model->setRows(source.get(), machineBox->currentData().toString(), testBox->currentData().toString(),
                   &problem);
    filling = false;
    if (!problem.isEmpty())
        tell(problem);
    // The main machine: the one chosen, else this machine, else the newest run's.
    QString chosenMachine = machineBox->currentData().toString();
    if (!chosenMachine.isEmpty())
        mainMachine = chosenMachine;
    else if (!thisMachine.isEmpty())
        mainMachine = thisMachine;
    else if (model->rowCount() > 0)
        mainMachine = model->head(0).fingerprint;
    else
        mainMachine.clear();
    if (trendBox->currentIndex() < 0 && trendBox->count() > 0)
        trendBox->setCurrentIndex(0);
    showTrend();
    QStringList still;
    for (const QString& id : kept)
        if (model->find(id) >= 0)
            still << id;
    // With none of the earlier runs left, the newest one is chosen, so the window has a run to
    // show whenever the list is not empty.
    if (still.isEmpty() && model->rowCount() > 0)
        still << model->head(0).runId;
    // The selection's own signal is held back and chosenChanged called once below, which also
    // covers a selection that did not change.
    filling = true;
    selectRuns(still);
    filling = false;
    chosenChanged();
}

// Uses mainMachine as reloadRuns last set it, to put that machine's series first.
void HistoryWindow::showTrend() {
    if (!source)
        return;
    QString test = trendBox->currentData().toString();
    if (test.isEmpty()) {
        QChart* chart = TrendChart(Trend());
        // An empty box means a store without records.
        if (trendBox->count() == 0)
            chart->setTitle(QStringLiteral("The store holds no figures yet"));
        setChart(trend, chart);
        return;
    }
    WaitPointer wait;
    QString problem;
    Trend data = source->trend(test, mainMachine, &problem, kTrendRuns);
    if (!problem.isEmpty())
        tell(problem);
    // A marker per run would take the chart longer to draw the longer the history grows.
    ThinTrend(&data, kTrendPoints, chosenRuns());
    setChart(trend, TrendChart(data));
}

// Gives the ids newest first, which its callers rely on: chosen[0] is the new run, and the last
// one is the base of a comparison or a report.
QStringList HistoryWindow::chosenRuns() const {
    QList<int> rows;
    for (const QModelIndex& index : runs->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows does not promise any order; it may follow the order of clicking.
    std::sort(rows.begin(), rows.end()); // the list is newest first
    QStringList ids;
    for (int row : rows)
        ids << model->head(row).runId;
    return ids;
}

void HistoryWindow::chosenChanged() {
    QStringList chosen = chosenRuns();
    showComparison(chosen);
    showMemory(chosen);
}

void HistoryWindow::showComparison(const QStringList& chosen) {
    // Emptied first, because copyChart takes a table with rows as a sign that there is a
    // comparison to copy.
    table->setRowCount(0);
    if (chosen.size() != 2 || !source) {
        comparisonLabel->setText(
            QStringLiteral("Choose two runs in the list to compare them (the older is the base)."));
        setChart(comparison, ComparisonChart(results::Comparison()));
        return;
    }
    WaitPointer wait;
    results::Run next, base;
    QString problem;
    // The list is newest first, so of two chosen runs the first is the new one and the second the
    // base, whichever was clicked first.
    if (!source->loadRun(chosen[0], &next, &problem) || !source->loadRun(chosen[1], &base, &problem)) {
        tell(problem);
        return;
    }
    std::vector<results::Run> earlier = source->earlierRuns(next, &problem);
    // A failure here is reported but does not stop the comparison, which goes on with the earlier
    // runs that were returned.
    if (!problem.isEmpty())
        tell(problem);
    results::Comparison compared = results::CompareRuns(base, next, earlier);
    QStringList differences;
    for (const results::Difference& d : compared.differences)
        differences << d.text();
    // All four texts go in with one call to arg, which replaces them in a single pass: a "%1"
    // inside a run's label is not taken for a placeholder.
    comparisonLabel->setText(QStringLiteral("Base %1, new %2.\n%3\n%4.")
                                 .arg(RunHead(base), RunHead(next),
                                      differences.isEmpty()
                                          ? QStringLiteral("Same settings and machine.")
                                          : QStringLiteral("Differs: %1.").arg(differences.join("; ")),
                                      compared.summary()));
    comparisonLabel->setToolTip(results::VerdictMethod());
    table->setRowCount(static_cast<int>(compared.tests.size()));
    for (size_t i = 0; i < compared.tests.size(); ++i) {
        const results::TestComparison& r = compared.tests[i];
        // In the order of kComparisonColumns. The column numbers tested below count from the same
        // list: 1 is the change, 2 the verdict, 3 p, 4 the threshold, 5 and 6 the medians.
        QString cells[] = {TestName(r.test),         PercentText(r.changePercent), VerdictText(r),
                           PText(r.p),               ThresholdText(r.threshold),   FigureText(r.baseMedian),
                           FigureText(r.newMedian), r.unit};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 1 || c == 3 || c == 5 || c == 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 2) {
                QColor colour = VerdictColour(r.verdict);
                // 70 of 255 leaves a light tint, so the verdict's text stays readable on it.
                colour.setAlpha(70);
                item->setBackground(colour);
            }
            if (c == 4)
                item->setToolTip(results::VerdictMethod());
            // The table takes ownership of the item; the items of the previous comparison went
            // when the row count was set to 0.
            table->setItem(static_cast<int>(i), c, item);
        }
    }
    table->resizeColumnsToContents();
    setChart(comparison, ComparisonChart(compared));
}

void HistoryWindow::showMemory(const QStringList& chosen) {
    if (!source)
        return;
    // The newest chosen run with Memory Access figures, else the newest such run in the list.
    QString runId;
    // The chosen runs come newest first, so the first match is the newest. If the newer of two
    // lacks such figures, the older one is shown.
    for (const QString& id : chosen) {
        int row = model->find(id);
        if (row >= 0 && model->at(row).tests.contains(QLatin1String("MEMORYACCESS"))) {
            runId = id;
            break;
        }
    }
    // Skipped if a chosen run was found, and stops at the first match. Each row passed over may
    // cost a query for its details, and the search covers the pages read so far.
    for (int row = 0; runId.isEmpty() && row < model->rowCount(); ++row)
        if (model->at(row).tests.contains(QLatin1String("MEMORYACCESS")))
            runId = model->head(row).runId;
    MemoryPicture picture;
    if (!runId.isEmpty()) {
        WaitPointer wait;
        QString problem;
        picture = source->memoryOf(runId, &problem);
        if (!problem.isEmpty())
            tell(problem);
    }
    QChart* chart = MemoryChart(picture);
    if (!runId.isEmpty()) {
        int row = model->find(runId);
        // Added to the title the chart already has, since the run shown need not be one of those
        // selected.
        chart->setTitle(
            chart->title() +
            QStringLiteral(" (run %1, %2)").arg(runId.left(kShortRunId), TimeText(model->head(row).startedUtc)));
    } else {
        chart->setTitle(QStringLiteral("No run in the list has Memory Access figures"));
    }
    setChart(memory, chart);
}

void HistoryWindow::setChart(QChartView* view, QChart* chart) {
    // Setting a chart hands the previous one back to the caller, so it has to be deleted here; it
    // is fetched first because the view no longer knows it afterwards. The view owns the new
    // chart.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

QChartView* HistoryWindow::currentChart() const {
    // The numbers follow the order of the addTab calls in the constructor; a tab inserted before
    // these has to be reflected here. The Fleet tab has no single chart, so the copy key does
    // nothing there.
    switch (pages->currentIndex()) {
    case 0:
        return trend;
    case 1:
        return comparison;
    case 2:
        return memory;
    default:
        return nullptr;
    }
}

void HistoryWindow::copyChart(QChartView* view) {
    QString text = ChartText(view->chart());
    // On the comparison page the text goes on with the compared runs and the table, cells parted
    // by tabs so that a spreadsheet takes them as columns. The other charts are copied alone.
    if (view == comparison && table->rowCount() > 0) {
        QStringList lines{QString(), comparisonLabel->text()};
        QStringList heads;
        for (const char* head : kComparisonColumns)
            heads << QString::fromLatin1(head);
        lines << heads.join('\t');
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            // A cell without an item gives an empty text, so the later cells stay under their
            // heads.
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            lines << cells.join('\t');
        }
        text += lines.join('\n') + '\n';
    }
    QGuiApplication::clipboard()->setText(text);
    tell(QStringLiteral("Copied the chart's figures as text."));
}

void HistoryWindow::saveChart(QChartView* view) {
    QString selected;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Picture"), view->chart()->objectName() + QStringLiteral(".png"),
        QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)"), &selected);
    if (path.isEmpty())
        return;
    // A name without one of the two endings gets that of the chosen filter: "trend" with the SVG
    // filter becomes "trend.svg", and "trend.jpg" with the PNG filter "trend.jpg.png".
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        path += selected.startsWith(QLatin1String("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    QString error;
    WaitPointer wait;
    if (!SaveChart(view->chart(), view->chart()->size().toSize(), view->devicePixelRatioF(), path, &error)) {
        QMessageBox::warning(this, QStringLiteral("Save Picture"), error);
        return;
    }
    tell(QStringLiteral("Saved %1").arg(path));
}

// Reports on the newest chosen run, with the oldest one as baseline if two or more are chosen: of
// A, B and C, newest first, A is set against C and B is ignored. error must not be null and must
// be empty on entry, since its text is tested after the earlier runs are read.
bool HistoryWindow::writeReport(const QString& path, QString* error) {
    QStringList chosen = chosenRuns();
    if (chosen.isEmpty() || !source) {
        *error = QStringLiteral("choose a run in the list first");
        return false;
    }
    results::Run run, baseline;
    if (!source->loadRun(chosen[0], &run, error))
        return false;
    bool withBaseline = chosen.size() >= 2;
    if (withBaseline && !source->loadRun(chosen.back(), &baseline, error))
        return false;
    std::vector<results::Run> earlier;
    // The earlier runs serve the comparison's thresholds, so without a baseline they are not read.
    // Here a failure to read them ends the report, whereas showComparison carries on.
    if (withBaseline) {
        earlier = source->earlierRuns(run, error);
        if (!error->isEmpty())
            return false;
    }
    return WriteReport(run, withBaseline ? &baseline : nullptr, path, error, earlier);
}

void HistoryWindow::saveReport() {
    QStringList chosen = chosenRuns();
    // Checked before the file dialog, so nobody picks a name for a report that cannot be written.
    if (chosen.isEmpty()) {
        QMessageBox::information(
            this, QStringLiteral("Save Report"),
            QStringLiteral("Choose a run in the list first (and a second, older run as its "
                           "baseline)."));
        return;
    }
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"),
                                                QStringLiteral("kestrelon-%1.html").arg(chosen[0].left(kShortRunId)),
                                                QStringLiteral("HTML report (*.html)"));
    if (path.isEmpty())
        return;
    // Both .html and .htm are left as typed; anything else gets .html added.
    if (!path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) &&
        !path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        path += QStringLiteral(".html");
    QString error;
    WaitPointer wait;
    if (!writeReport(path, &error)) {
        QMessageBox::warning(this, QStringLiteral("Save Report"), error);
        return;
    }
    tell(QStringLiteral("Saved the report %1").arg(path));
}

// Every message for the status line passes through here, because errors and store names may
// contain a database URL with its password.
void HistoryWindow::tell(const QString& text) {
    status->setText(results::MaskPassword(text));
}

void SetStoreText(const QString& text) {
    storeText = text;
}

void OpenHistoryWindow() {
    // A window already open is just brought to the front, with its choices kept and its store not
    // read again.
    if (!shownWindow) {
        // Owned by the active window (the main window when its menu opens it), so it closes
        // with it.
        shownWindow = new HistoryWindow(QApplication::activeWindow());
        shownWindow->setAttribute(Qt::WA_DeleteOnClose);
        QString error;
        // The result is not checked: open has put the message in the status line, and the window
        // is shown with empty charts.
        shownWindow->open(storeText.isEmpty() ? results::DefaultTargetText() : storeText, &error);
    }
    shownWindow->show();
    shownWindow->raise();
    shownWindow->activateWindow();
}

} // namespace history
