// The charts of the History window and the reports, and their text and pictures.
#include "history/charts.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHorizontalStackedBarSeries>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "results/numbers.h"

namespace history {
namespace {

// The series' colours: the main machine first, then the others.
const QColor kMachineColours[] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xd9, 0x6c, 0x00),
                                  QColor(0x6a, 0x3d, 0x9a), QColor(0x00, 0x80, 0x80),
                                  QColor(0x8c, 0x56, 0x4b), QColor(0xc0, 0x30, 0x80)};
// MemoryChart takes these in turn and starts again after the fourth. None of them equals the first
// machine colour, which the walk's own line uses.
const QColor kCacheColours[] = {QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd),
                                QColor(0x7f, 0x7f, 0x7f)};
// The verdicts in the order of the comparison's bar sets and legend.
const Verdict kDrawnVerdicts[] = {Verdict::Better, Verdict::Worse, Verdict::NoDifference, Verdict::TooFew};

QChart* NewChart(const QString& title, const QString& name) {
    auto* chart = new QChart;
    chart->setObjectName(name);
    chart->setTitle(title);
    // Without animation, a chart that is rendered right after it is built shows its final state
    // and not the start of a transition.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    QFont font = chart->titleFont();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    chart->setTitleFont(font);
    return chart;
}

QString Num(double value) {
    return QString::fromStdString(results::ExactNumber(value));
}

// Anything other than "lower", an empty text included, reads as higher is better.
QString BetterWords(const QString& better) {
    return better == QLatin1String("lower") ? QStringLiteral("lower is better")
                                            : QStringLiteral("higher is better");
}

// Range of values with a margin, never empty.
void Pad(double* low, double* high, bool fromZero) {
    // With fromZero a positive low end is pulled down to 0 and gets no margin below, so the axis
    // starts exactly at 0.
    if (fromZero && *low > 0)
        *low = 0;
    // The margin is 8 percent of the span: 10 to 20 becomes 9.2 to 20.8. Equal ends would give no
    // span, so a tenth of the value stands in: a lone 50 gets a span of 5 and becomes 49.6 to
    // 50.4. A lone 0 uses a span of 1.
    double span = *high - *low;
    if (span <= 0)
        span = std::fabs(*high) > 0 ? std::fabs(*high) * 0.1 : 1.0;
    *high += span * 0.08;
    if (!fromZero || *low < 0)
        *low -= span * 0.08;
}

void Render(QChart* chart, QPainter* painter, QSize size) {
    // A chart already shown in a view is drawn from its own scene with the geometry it has there.
    // A chart without a scene is lent to a temporary one at the wanted size for the length of this
    // call.
    QGraphicsScene* scene = chart->scene();
    std::unique_ptr<QGraphicsScene> own;
    if (!scene) {
        own = std::make_unique<QGraphicsScene>();
        own->addItem(chart);
        scene = own.get();
        chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
        if (chart->layout())
            chart->layout()->activate();
        // Layout requests are posted as events and would otherwise wait for the event loop.
        // Delivering them now puts the titles, axes and legend in place before the scene is drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The chart's own rectangle is scaled to fit the target with its proportions kept, so a chart
    // shown in another shape than size leaves part of the picture unpainted.
    QRectF source = chart->sceneBoundingRect();
    scene->render(painter, QRectF(QPointF(0, 0), QSizeF(size)), source, Qt::KeepAspectRatio);
    // A graphics scene deletes the items it still holds. The chart has to leave before own is
    // destroyed, or the caller's pointer would dangle.
    if (own)
        own->removeItem(chart);
}

constexpr qint64 kSecondMs = 1000, kMinuteMs = 60 * kSecondMs, kHourMs = 60 * kMinuteMs,
                 kDayMs = 24 * kHourMs;
// The trend's time steps, smallest first, and the label each needs to tell its ticks apart.
struct TimeStep {
    qint64 ms;
    // The step in words, for the axis title.
    const char* every;
    // The QDateTime pattern of the labels. Steps below a minute need the seconds, and steps of a
    // day or more need only the date.
    const char* format;
};
// The order matters, because TimeTicksFor takes the first step that fits. The steps below a day
// divide a day evenly, so their multiples also meet midnight UTC.
const TimeStep kTimeSteps[] = {
    {kSecondMs, "1 s", "HH:mm:ss"},         {2 * kSecondMs, "2 s", "HH:mm:ss"},
    {5 * kSecondMs, "5 s", "HH:mm:ss"},     {10 * kSecondMs, "10 s", "HH:mm:ss"},
    {15 * kSecondMs, "15 s", "HH:mm:ss"},   {30 * kSecondMs, "30 s", "HH:mm:ss"},
    {kMinuteMs, "1 min", "HH:mm"},          {2 * kMinuteMs, "2 min", "HH:mm"},
    {5 * kMinuteMs, "5 min", "HH:mm"},      {10 * kMinuteMs, "10 min", "HH:mm"},
    {15 * kMinuteMs, "15 min", "HH:mm"},    {30 * kMinuteMs, "30 min", "HH:mm"},
    {kHourMs, "1 h", "HH:mm"},              {2 * kHourMs, "2 h", "HH:mm"},
    {3 * kHourMs, "3 h", "HH:mm"},          {6 * kHourMs, "6 h", "HH:mm"},
    {12 * kHourMs, "12 h", "HH:mm"},        {kDayMs, "1 day", "yyyy-MM-dd"},
    {2 * kDayMs, "2 days", "yyyy-MM-dd"},   {7 * kDayMs, "7 days", "yyyy-MM-dd"},
    {14 * kDayMs, "14 days", "yyyy-MM-dd"}, {30 * kDayMs, "30 days", "yyyy-MM-dd"},
    {91 * kDayMs, "91 days", "yyyy-MM-dd"}, {365 * kDayMs, "365 days", "yyyy-MM-dd"},
};
// The most ticks on the time axis.
constexpr qint64 kMostTimeTicks = 8;

struct TimeTicks {
    qint64 first = 0, last = 0; // the axis's ends, both on a tick
    int count = 2;
    QString every, format;
};

// TimeTicksFor: ticks at whole multiples of a step since the epoch (so at round UTC times) over
// the times from first to last with a margin; the labels show the date too where the axis spans
// more than one day at a step below a day.
TimeTicks TimeTicksFor(qint64 first, qint64 last) {
    // The margin is a twentieth of the span but at least 5 s, so a single run still gets an axis
    // with some width. One run at 100000 ms gives 95000 to 105000; steps of 1 s would make 11
    // ticks, so 2 s is chosen, and the ends become 94000 and 106000 with 7 ticks.
    qint64 margin = std::max<qint64>((last - first) / 20, 5 * kSecondMs);
    qint64 low = first - margin, high = last + margin;
    // The largest step stands when no step in the table fits the span.
    const TimeStep* step = &kTimeSteps[std::size(kTimeSteps) - 1];
    for (const TimeStep& s : kTimeSteps)
        if ((high - low) / s.ms + 1 <= kMostTimeTicks) {
            step = &s;
            break;
        }
    // Integer division rounds towards zero, which would move times before 1970 up. The second
    // branch corrects that: -1 with a step of 1000 gives -1000 and not 0.
    auto floorTo = [](qint64 t, qint64 m) { return (t >= 0 ? t / m : (t - m + 1) / m) * m; };
    TimeTicks ticks;
    ticks.first = floorTo(low, step->ms);
    // Adding one less than a step before rounding down rounds up, and leaves a time that is
    // already on a tick where it is.
    ticks.last = floorTo(high + step->ms - 1, step->ms);
    if (ticks.last <= ticks.first)
        ticks.last = ticks.first + step->ms;
    ticks.count = static_cast<int>((ticks.last - ticks.first) / step->ms + 1);
    ticks.every = QString::fromLatin1(step->every);
    ticks.format = QString::fromLatin1(step->format);
    // The last end is taken 1 ms earlier, so an axis from 18:00 to midnight counts as one day and
    // its labels stay without a date.
    bool manyDays = floorTo(ticks.first, kDayMs) != floorTo(ticks.last - 1, kDayMs);
    if (step->ms < kDayMs && manyDays)
        ticks.format = "MM-dd " + ticks.format;
    return ticks;
}

// SetValueTicks: the axis over low to high with ticks at a step of the 1-2-5 series, each
// labelled with its value grouped by thousands and with the decimals the step needs.
void SetValueTicks(QCategoryAxis* axis, double low, double high) {
    double span = high - low;
    // Written as a negated test so that a span that is not a number is replaced too, and the
    // logarithm below gets a positive value.
    if (!(span > 0))
        span = 1;
    // Aims at about five steps and takes the first of 1, 2, 5 or 10 times the power of ten that is
    // large enough. For 9.2 to 20.8, raw is 2.32 and the magnitude 1, so the step is 5 and the
    // ticks run from 5 to 25.
    double raw = span / 5, magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    double first = std::floor(low / step) * step, last = std::ceil(high / step) * step;
    // A step of 0.05 has a logarithm of about -1.3, which rounds down to -2 and gives two
    // decimals. The tiny addend keeps a step like 0.001 from slipping to one decimal too many.
    // With too few decimals neighbouring labels could be equal, and QCategoryAxis refuses a label
    // it already has.
    int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(first);
    // Each tick is worked out from first, so rounding errors do not add up along the axis. The
    // small allowance on the end keeps the last tick from being lost to such an error.
    for (int i = 0; first + i * step <= last + step * 1e-6; ++i) {
        double value = first + i * step;
        if (std::fabs(value) < step * 1e-6)
            value = 0; // no "-0"
        axis->append(FixedText(value, decimals), value);
    }
    axis->setRange(first, last);
}

// On a time axis x holds milliseconds since the epoch and is written as an ISO date and time in
// UTC. On other axes, or with no axis, it is written as a plain number.
QString XText(QAbstractAxis* axis, qreal x) {
    if (axis && axis->type() == QAbstractAxis::AxisTypeDateTime)
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(x)), Qt::UTC)
            .toString(Qt::ISODateWithMs);
    return Num(x);
}

} // namespace

const char* VerdictLegend(Verdict verdict) {
    return results::VerdictKey(verdict);
}

QColor VerdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better:
        return QColor(0x2e, 0x8b, 0x3e);
    case Verdict::Worse:
        return QColor(0xc6, 0x28, 0x28);
    case Verdict::NoDifference:
        return QColor(0x8a, 0x8a, 0x8a);
    case Verdict::TooFew:
        return QColor(0x9c, 0xb8, 0xd8);
    // Falls through to the light grey after the switch. ComparisonChart leaves tests with this
    // verdict out of its bars.
    case Verdict::NotComparable:
        break;
    }
    return QColor(0xd0, 0xd0, 0xd0);
}

// The first machine gets a band from min to max behind the idea of its median line; the others get
// a thinner median line alone. The points of all machines together set the range of both axes. The
// chart comes back without a parent and owns its axes and series, so the caller has to place or
// delete it.
QChart* TrendChart(const Trend& trend) {
    QChart* chart = NewChart(trend.test.isEmpty() ? QStringLiteral("No test chosen")
                             : trend.newestRuns > 0 ? QStringLiteral("%1 over time, the newest %2 runs")
                                                              .arg(TestName(trend.test))
                                                              .arg(trend.newestRuns)
                                                    : QStringLiteral("%1 over time").arg(TestName(trend.test)),
                             QStringLiteral("trendChart"));
    auto* x = new QDateTimeAxis;
    auto* y = new QCategoryAxis;
    y->setObjectName(QStringLiteral("figures"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    y->setTitleText(trend.unit.isEmpty()
                        ? QStringLiteral("figure")
                        : QStringLiteral("%1 (%2)").arg(trend.unit, BetterWords(trend.better)));
    qint64 first = 0, last = 0;
    double low = INFINITY, high = -INFINITY;
    bool any = false;
    for (size_t m = 0; m < trend.machines.size(); ++m) {
        const TrendSeries& machine = trend.machines[m];
        // The colours start again after the last one when there are more machines than colours.
        QColor colour = kMachineColours[m % std::size(kMachineColours)];
        if (m == 0) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            for (const TrendPoint& p : machine.points) {
                upper->append(static_cast<qreal>(p.msSinceEpoch), p.max);
                lower->append(static_cast<qreal>(p.msSinceEpoch), p.min);
            }
            auto* band = new QAreaSeries(upper, lower);
            // The band becomes the parent of its two edge lines, which are not added to the chart
            // themselves, so they are deleted along with it.
            upper->setParent(band);
            lower->setParent(band);
            band->setObjectName(QStringLiteral("band"));
            band->setName(QStringLiteral("%1: spread, min to max").arg(machine.hostName));
            QColor fill = colour;
            fill.setAlpha(60);
            band->setBrush(fill);
            band->setPen(QPen(fill.darker(110), 0));
            // A series has to be in the chart before its axes are attached, because Qt Charts
            // links only a series and an axis that the same chart holds.
            chart->addSeries(band);
            band->attachAxis(x);
            band->attachAxis(y);
        }
        auto* median = new QLineSeries;
        median->setObjectName(m == 0 ? QStringLiteral("median") : QStringLiteral("machine"));
        median->setName(m == 0 ? QStringLiteral("%1: median").arg(machine.hostName) : machine.hostName);
        median->setPointsVisible(true);
        median->setMarkerSize(m == 0 ? 7 : 5);
        median->setPen(QPen(colour, m == 0 ? 2.5 : 1.5));
        median->setColor(colour);
        for (const TrendPoint& p : machine.points) {
            median->append(static_cast<qreal>(p.msSinceEpoch), p.median);
            // The first point replaces the starting zeros. Comparing with them would stretch the
            // time axis back to 1970.
            first = any ? std::min(first, p.msSinceEpoch) : p.msSinceEpoch;
            last = any ? std::max(last, p.msSinceEpoch) : p.msSinceEpoch;
            // The range uses min and max for the machines without a band as well, so the axis
            // covers their spread and not just the median line.
            low = std::min(low, p.min);
            high = std::max(high, p.max);
            any = true;
        }
        chart->addSeries(median);
        median->attachAxis(x);
        median->attachAxis(y);
    }
    // Without points low and high are still infinite and no ticks could be worked out. The empty
    // chart shows the last day and figures from 0 to 1.
    if (!any) {
        first = QDateTime::currentMSecsSinceEpoch() - kDayMs;
        last = first + kDayMs;
        low = 0;
        high = 1;
    }
    TimeTicks ticks = TimeTicksFor(first, last);
    x->setFormat(ticks.format);
    x->setRange(QDateTime::fromMSecsSinceEpoch(ticks.first, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(ticks.last, Qt::UTC));
    // The axis spreads its ticks evenly between its ends. Both ends are multiples of the step and
    // the count includes them, so the ticks between fall on round times too.
    x->setTickCount(ticks.count);
    x->setTitleText(QStringLiteral("run started (UTC), ticks every %1").arg(ticks.every));
    // The figure axis need not start at 0, so small changes between large figures stay visible.
    Pad(&low, &high, false);
    SetValueTicks(y, low, high);
    return chart;
}

QChart* ComparisonChart(const results::Comparison& comparison) {
    QChart* chart =
        NewChart(QStringLiteral("Change against the baseline"), QStringLiteral("comparisonChart"));
    auto* series = new QHorizontalStackedBarSeries;
    series->setObjectName(QStringLiteral("changes"));
    series->setBarWidth(0.6);
    QStringList categories;
    std::vector<const results::TestComparison*> drawn;
    // Bars run from the bottom up: the first test is put at the top.
    for (auto it = comparison.tests.rbegin(); it != comparison.tests.rend(); ++it)
        if (it->verdict != Verdict::NotComparable && std::isfinite(it->changePercent)) {
            // The row and its category are added together, so an index means the same test in
            // drawn, in the categories and in the bar sets below.
            drawn.push_back(&*it);
            categories << TestName(it->test);
        }
    // Starting at 1 keeps the axis from shrinking to nothing when no test is drawn or the changes
    // are tiny.
    double extent = 1.0;
    for (Verdict verdict : kDrawnVerdicts) {
        auto* set = new QBarSet(QString::fromLatin1(VerdictLegend(verdict)));
        set->setColor(VerdictColour(verdict));
        set->setBorderColor(VerdictColour(verdict).darker(130));
        for (const results::TestComparison* row : drawn) {
            // A set needs a value for each row, and only the set of the row's own verdict gets the
            // change. A test that is better by 3 percent puts 3 in the first set and 0 in the
            // other three, so its stacked bar shows a single colour.
            set->append(row->verdict == verdict ? row->changePercent : 0.0);
            extent = std::max(extent, std::fabs(row->changePercent));
        }
        series->append(set);
    }
    chart->addSeries(series);
    auto* tests = new QBarCategoryAxis;
    // The placeholder gives the axis a category to show when no test is drawn; the bar sets stay
    // empty in that case.
    tests->append(categories.isEmpty() ? QStringList{QStringLiteral("(no comparable test)")} : categories);
    auto* change = new QValueAxis;
    change->setTitleText(QStringLiteral("change in percent (better to the right)"));
    extent *= 1.1;
    change->setRange(-extent, extent);
    change->applyNiceNumbers();
    // Rounding to nice numbers may move the two ends differently. The larger one is used on both
    // sides, and five ticks then put the middle one on 0: with 10 they are -10, -5, 0, 5 and 10.
    double nice = std::max(std::fabs(change->min()), std::fabs(change->max()));
    change->setRange(-nice, nice);
    change->setTickCount(5);
    change->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(tests, Qt::AlignLeft);
    chart->addAxis(change, Qt::AlignBottom);
    series->attachAxis(tests);
    series->attachAxis(change);
    return chart;
}

QChart* MemoryChart(const MemoryPicture& picture) {
    QChart* chart =
        NewChart(QStringLiteral("Memory Access: time per step by range size"), QStringLiteral("memoryChart"));
    auto* x = new QLogValueAxis;
    auto* y = new QValueAxis;
    x->setTitleText(QStringLiteral("range size (KiB, logarithmic)"));
    y->setTitleText(QStringLiteral("time per step (ns)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* walk = new QLineSeries;
    walk->setObjectName(QStringLiteral("walk"));
    walk->setName(picture.repetitions > 1
                      ? QStringLiteral("time per step, median of %1 repetitions").arg(picture.repetitions)
                      : QStringLiteral("time per step"));
    walk->setPointsVisible(true);
    walk->setPen(QPen(kMachineColours[0], 2.5));
    walk->setColor(kMachineColours[0]);
    // The infinities let the first size set both ends. If they are still there after both loops,
    // the picture has neither points nor caches.
    double lowKiB = INFINITY, highKiB = -INFINITY, high = 0;
    for (const MemoryPoint& p : picture.points) {
        walk->append(p.bytes / 1024.0, p.nanosecondsPerStep);
        lowKiB = std::min(lowKiB, p.bytes / 1024.0);
        highKiB = std::max(highKiB, p.bytes / 1024.0);
        high = std::max(high, p.nanosecondsPerStep);
    }
    // The caches widen the size range as well, so a cache larger or smaller than the walked ranges
    // still has its line inside the chart.
    for (const CacheLine& cache : picture.caches) {
        lowKiB = std::min(lowKiB, cache.bytes / 1024.0);
        highKiB = std::max(highKiB, cache.bytes / 1024.0);
    }
    // A logarithmic axis needs positive, finite ends, so an empty picture gets a fixed range.
    if (!std::isfinite(lowKiB)) {
        lowKiB = 0.25;
        highKiB = 2048;
    }
    if (high <= 0)
        high = 1;
    high *= 1.12;
    // Powers of the base at both ends; a base that keeps the labels to about ten.
    double lowExp = std::floor(std::log2(lowKiB)), highExp = std::ceil(std::log2(highKiB));
    // A single size that is a power of two gives equal exponents: 32 KiB gives 5 and 5, and the
    // upper one is raised to 6.
    if (highExp <= lowExp)
        highExp = lowExp + 1;
    // The step is the base's own power of two. Sizes from 8 to 131072 KiB have exponents 3 and 17,
    // a difference of 14, so the base is 4 and the step 2. The rounding below widens them to 2 and
    // 18, which puts both ends on powers of 4 and gives 9 labels from 4 to 262144.
    int base = highExp - lowExp > 20 ? 8 : (highExp - lowExp > 10 ? 4 : 2);
    int step = base == 8 ? 3 : (base == 4 ? 2 : 1);
    lowExp = std::floor(lowExp / step) * step;
    highExp = std::ceil(highExp / step) * step;
    x->setBase(base);
    x->setRange(std::exp2(lowExp), std::exp2(highExp));
    x->setLabelFormat(QStringLiteral("%g"));
    x->setMinorTickCount(step - 1 > 0 ? step - 1 : 0);
    y->setRange(0, high);
    // Has to come before the cache lines are made, since they read the final ends of this axis.
    y->applyNiceNumbers();
    chart->addSeries(walk);
    walk->attachAxis(x);
    walk->attachAxis(y);
    for (size_t i = 0; i < picture.caches.size(); ++i) {
        const CacheLine& cache = picture.caches[i];
        auto* line = new QLineSeries;
        line->setObjectName(QStringLiteral("cache"));
        line->setName(cache.name());
        QPen pen(kCacheColours[i % std::size(kCacheColours)], 2, Qt::DashLine);
        line->setPen(pen);
        // Two points with the same x make a vertical line at the cache's size, from the bottom of
        // the chart to its top.
        line->append(cache.bytes / 1024.0, y->min());
        line->append(cache.bytes / 1024.0, y->max());
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    return chart;
}

void UseFontFamily(QChart* chart, const QString& family, qreal scale) {
    auto sized = [&](QFont font) {
        font.setFamily(family);
        font.setPointSizeF(font.pointSizeF() * scale);
        return font;
    };
    chart->setTitleFont(sized(chart->titleFont()));
    chart->legend()->setFont(sized(chart->legend()->font()));
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(sized(axis->labelsFont()));
        axis->setTitleFont(sized(axis->titleFont()));
    }
}

// Writes the title and then one table with tabs for each series: a blank line, the headings and a
// row for each point or category. The values are read back from the chart itself, so the text
// holds what the chart was given.
QString ChartText(QChart* chart) {
    QStringList lines;
    lines << chart->title();
    for (QAbstractSeries* series : chart->series()) {
        QList<QAbstractAxis*> axes = series->attachedAxes();
        QAbstractAxis *x = nullptr, *y = nullptr;
        // The conditional picks which of the two pointers is assigned, according to the axis's
        // direction.
        for (QAbstractAxis* axis : axes)
            (axis->orientation() == Qt::Horizontal ? x : y) = axis;
        QString xHead = x && !x->titleText().isEmpty() ? x->titleText() : QStringLiteral("x");
        QString yHead = y && !y->titleText().isEmpty() ? y->titleText() : QStringLiteral("y");
        lines << QString();
        if (auto* band = qobject_cast<QAreaSeries*>(series)) {
            lines << band->name() << xHead + QStringLiteral("\tlow\thigh");
            const QList<QPointF> upper = band->upperSeries()->points();
            // An area without a lower line is filled down to zero, which is why the low column
            // below falls back to "0".
            const QList<QPointF> lower =
                band->lowerSeries() ? band->lowerSeries()->points() : QList<QPointF>();
            for (qsizetype i = 0; i < upper.size(); ++i)
                lines << XText(x, upper[i].x()) + "\t" +
                             (i < lower.size() ? Num(lower[i].y()) : QString("0")) + "\t" + Num(upper[i].y());
        } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            lines << xy->name() << xHead + "\t" + yHead;
            for (const QPointF& p : xy->points())
                lines << XText(x, p.x()) + "\t" + Num(p.y());
        } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            QStringList categories;
            // The test names belong to the category axis and not to the bar series, so they are
            // looked up there.
            for (QAbstractAxis* axis : axes)
                if (auto* c = qobject_cast<QBarCategoryAxis*>(axis))
                    categories = c->categories();
            QStringList head{QStringLiteral("category")};
            for (QBarSet* set : bars->barSets())
                head << set->label();
            lines << head.join('\t');
            // Top to bottom, as drawn.
            for (qsizetype i = categories.size() - 1; i >= 0; --i) {
                QStringList row{categories[i]};
                // The cells that ComparisonChart filled with 0 for the other verdicts are left
                // blank. The check against the count covers the placeholder category, for which
                // the sets hold no value.
                for (QBarSet* set : bars->barSets())
                    row << (i < set->count() && set->at(i) != 0.0
                                ? QString::fromStdString(results::FixedNumber(set->at(i), 2))
                                : QString());
                lines << row.join('\t');
            }
        }
    }
    return lines.join('\n') + '\n';
}

QByteArray ChartSvg(QChart* chart, QSize size) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // Text sizes in the picture as the chart was laid out on the screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    generator.setResolution(screen ? qRound(screen->logicalDotsPerInch()) : 96);
    generator.setTitle(chart->title());
    generator.setDescription(QStringLiteral("Kestrelon"));
    {
        // The inner block ends the painter before the buffer is read. The generator completes its
        // output when painting ends, so reading earlier would give an unfinished picture.
        QPainter painter(&generator);
        Render(chart, &painter, size);
    }
    return buffer.data();
}

QImage ChartImage(QChart* chart, QSize size, qreal ratio) {
    // The image has size times ratio pixels, while the painter goes on working in the units of
    // size. 800 by 500 at a ratio of 2 gives 1600 by 1000 pixels with the same layout, drawn more
    // finely.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. The white also fills the margins that Render leaves
    // when the proportions differ.
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(chart, &painter, size);
    return image;
}

// Returns false with the reason in error, which must not be null; on success error is left as it
// was.
bool SaveChart(QChart* chart, QSize size, qreal ratio, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and puts it in place of path only on commit, so a
    // failure on the way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Only the ending .svg, in upper or lower case, gives a vector picture. Other names get PNG
    // data whatever their ending, and ratio matters only for those.
    bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    bool written =
        svg ? file.write(ChartSvg(chart, size)) >= 0 : ChartImage(chart, size, ratio).save(&file, "PNG");
    // The commit is tried only after the writing has succeeded. Without it QSaveFile discards what
    // was written when it is destroyed.
    if (!written || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace history
