// The Fleet page: a row per machine and a column per test, each figure coloured by its rank, and
// under it each test's spread and the machines slower than their history.
#include "history/fleet_page.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "history/analysis.h"
#include "history/source.h"
#include "results/numbers.h"

namespace history {
namespace {

// Starts with no rows, since show() sets the row counts after each read. The figure grid passes no
// heads because its columns are the fleet's tests, which are known only then. Qt's parent
// ownership deletes the table with its splitter.
QTableWidget* Table(const QString& name, const QStringList& heads, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(heads.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(heads);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The table given the item by setItem owns it and deletes the one it replaces, so the page can
// refill its cells without freeing anything. With number set, the text sits at the right so that
// digits line up.
QTableWidgetItem* Item(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A percentage that is infinite or not a number becomes a bare dash, without the percent sign.
QString Fixed(double value, int decimals) {
    return std::isfinite(value) ? QString::fromStdString(results::FixedNumber(value, decimals)) + " %"
                                : QStringLiteral("-");
}

} // namespace

// Only builds the widgets. The page stays empty until reload() gets a source.
FleetPage::FleetPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fleetPage"));
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    choice = new QComboBox(this);
    choice->setObjectName(QStringLiteral("fleetRuns"));
    auto* label = new QLabel(QStringLiteral("R&uns:"), this);
    label->setBuddy(choice);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("fleetSummary"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(label);
    top->addWidget(choice);
    top->addWidget(summary, 1);
    box->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    grid = Table(QStringLiteral("fleetGrid"), {}, split);
    auto* lower = new QSplitter(Qt::Horizontal, split);
    spread = Table(QStringLiteral("fleetSpread"), {"Test", "Machines", "Best", "Median", "Worst", "CV"}, lower);
    spread->verticalHeader()->hide();
    slower = Table(QStringLiteral("fleetSlower"),
                   {"Slower machine", "Test", "Last run", "History", "Earlier runs", "Slower by", "Threshold"}, lower);
    slower->verticalHeader()->hide();
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    box->addWidget(split, 1);

    // Filling the box in reload() also changes its index and lands here. The flag stops that from
    // starting another reload inside the first, so only a change made outside the refill reads the
    // store again.
    connect(choice, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling)
            reload(source);
    });
}

// Keeps the pointer without owning it, because a later change of the choice reads from the same
// source. It must therefore outlive its use here or be replaced by another call; null detaches the
// page and leaves what it shows as it is.
void FleetPage::reload(Source* from) {
    source = from;
    if (!source)
        return;
    // Taken before the box is cleared below. On the first call the box has no entries, so the
    // label comes out empty and the fleet is each machine's newest run. The page never sets a
    // start time.
    FleetChoice chosen{choice->currentData().toString(), {}};
    Fleet fleet;
    QString error;
    if (!source->fleet(chosen, &fleet, &error)) {
        summary->setText(error);
        return;
    }
    // The labels the store holds, the one chosen kept where it still is.
    filling = true;
    choice->clear();
    choice->addItem(QStringLiteral("Each machine's newest run"), QString());
    for (const QString& l : fleet.labels)
        choice->addItem(QStringLiteral("Labelled \"%1\"").arg(l), l);
    // findData gives -1 for a label the store no longer holds, and max turns that into 0, the
    // entry for the newest runs.
    choice->setCurrentIndex(std::max(0, choice->findData(chosen.label)));
    filling = false;
    show(fleet);
}

void FleetPage::show(const Fleet& fleet) {
    summary->setText(fleet.empty() ? QStringLiteral("The store holds no run of %1.").arg(fleet.choice.describe())
                                   : QStringLiteral("%1 machines, %2; the colour is the rank, green for the best.")
                                         .arg(fleet.machines.size())
                                         .arg(fleet.choice.describe()));
    // clear() drops the header labels along with the cells but keeps the size. The counts have to
    // be set before the labels, as labels beyond the current columns or rows are ignored.
    grid->clear();
    grid->setRowCount(static_cast<int>(fleet.machines.size()));
    grid->setColumnCount(static_cast<int>(fleet.tests.size()));
    QStringList heads, hosts;
    for (const FleetTest& t : fleet.tests)
        heads << QStringLiteral("%1\n%2").arg(TestName(t.test), t.unit);
    grid->setHorizontalHeaderLabels(heads);
    for (int row = 0; row < static_cast<int>(fleet.machines.size()); ++row) {
        const FleetMachine& m = fleet.machines[row];
        hosts << m.hostName;
        QString tip = QStringLiteral("%1 (%2)\n%3\nlast run %4")
                          .arg(m.hostName, m.fingerprint, m.cpuModel, TimeText(m.lastStartedUtc));
        for (int column = 0; column < static_cast<int>(fleet.tests.size()); ++column) {
            // Indexing by column relies on each machine having one cell per fleet test, in the
            // same order, even where it has no figure.
            const FleetCell& c = m.cells[column];
            if (!c.present) {
                grid->setItem(row, column, Item(QStringLiteral("-"), true));
                continue;
            }
            // The rank is out of the machines that have this test, not out of all rows: with five
            // machines and three figures, the best cell ends in "(1/3)".
            int count = fleet.tests[column].machines;
            QTableWidgetItem* item =
                Item(QStringLiteral("%1 (%2/%3)").arg(FigureText(c.median)).arg(c.rank).arg(count), true);
            item->setBackground(QBrush(QColor(RankColour(c.rank, count))));
            // The rank colours replace the palette's background, so the text colour is fixed too
            // and does not follow a theme with light text.
            item->setForeground(QBrush(Qt::black));
            item->setToolTip(tip);
            grid->setItem(row, column, item);
        }
    }
    grid->setVerticalHeaderLabels(hosts);
    grid->resizeColumnsToContents();

    // No clear() is needed here or for the slower table: each row's cells are all set again, and
    // setRowCount removes the rows left over.
    spread->setRowCount(static_cast<int>(fleet.tests.size()));
    for (int row = 0; row < static_cast<int>(fleet.tests.size()); ++row) {
        const FleetTest& t = fleet.tests[row];
        // Which end is best depends on the test. With min 10 and max 14, a test where lower is
        // better shows Best 10 and Worst 14; with any other value of better it shows Best 14 and
        // Worst 10.
        bool lower = t.better == QLatin1String("lower");
        spread->setItem(row, 0, Item(TestName(t.test)));
        spread->setItem(row, 1, Item(QString::number(t.machines), true));
        spread->setItem(row, 2, Item(FigureText(lower ? t.min : t.max), true));
        spread->setItem(row, 3, Item(FigureText(t.median), true));
        spread->setItem(row, 4, Item(FigureText(lower ? t.max : t.min), true));
        spread->setItem(row, 5, Item(Fixed(t.cvPercent, 1), true));
    }
    spread->resizeColumnsToContents();

    slower->setRowCount(static_cast<int>(fleet.slower.size()));
    for (int row = 0; row < static_cast<int>(fleet.slower.size()); ++row) {
        const SlowerMachine& s = fleet.slower[row];
        slower->setItem(row, 0, Item(s.hostName));
        slower->setItem(row, 1, Item(TestName(s.test)));
        // The unit goes into the cell because the rows mix tests, so no heading could carry it.
        slower->setItem(row, 2, Item(FigureText(s.lastMedian) + " " + s.unit, true));
        slower->setItem(row, 3, Item(FigureText(s.historyMedian) + " " + s.unit, true));
        slower->setItem(row, 4, Item(QString::number(s.historyRuns), true));
        slower->setItem(row, 5, Item(Fixed(s.slowerPercent, 1), true));
        slower->setItem(row, 6, Item(s.threshold.text()));
    }
    slower->resizeColumnsToContents();
}

} // namespace history
