// The figures of the tests: one row for each test that has a figure, in TestId order, from the
// tests' descriptions.
#include "results/figures.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/engine.h"
#include "runner/tests.h"

namespace results {
namespace {

// The rows, made once from the descriptions and never destroyed (the recorder's hook may still
// ask on the runner while the program ends). A counted test's fixed count is the runner's own
// argument to it.
const std::vector<Figure>& Rows() {
    static const std::vector<Figure>* const rows = [] {
        auto* list = new std::vector<Figure>;
        for (const TestDescription& test : kTests) {
            if (!HasFigure(test))
                continue;
            const FigureDescription& f = test.figure;
            double constant = f.constant > 0 ? f.constant : FixedCount(test);
            list->push_back(
                {test.id, test.keyword, f.figure, f.unit, f.better, f.kind, constant, f.minimumSeconds});
        }
        return list;
    }();
    return *rows;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

const Figure* FiguresBegin() {
    return Rows().data();
}
const Figure* FiguresEnd() {
    return Rows().data() + Rows().size();
}

const Figure* FigureOf(int testId) {
    for (const Figure& figure : Rows())
        if (figure.testId == testId)
            return &figure;
    return nullptr;
}

const Figure* FigureByKeyword(const QString& keyword) {
    for (const Figure& figure : Rows())
        if (keyword.compare(QLatin1String(figure.keyword), Qt::CaseInsensitive) == 0)
            return &figure;
    return nullptr;
}

double CountOf(const Figure& figure, double number) {
    if (figure.kind == FigureKind::CountPerSecond || figure.kind == FigureKind::Seconds)
        return figure.constant > 0 ? figure.constant : number;
    return number;
}

double FigureValue(const Figure& figure, double elapsed, double count, double bytes) {
    if (!(elapsed > 0.0) || !std::isfinite(elapsed))
        return figure.kind == FigureKind::Seconds && elapsed == 0.0 ? 0.0 : kNaN;
    switch (figure.kind) {
    case FigureKind::Seconds:
        return elapsed;
    case FigureKind::CountPerSecond:
        return CountOf(figure, count) / elapsed;
    case FigureKind::MegaPerSecond:
        return figure.constant / elapsed;
    case FigureKind::BytesPerSecond:
        return bytes / (elapsed * 1048576.0);
    case FigureKind::Score:
        return figure.constant / elapsed;
    }
    return kNaN;
}

const char* BetterName(Better better) {
    return better == Better::Lower ? "lower" : "higher";
}

QString TestName(const QString& keyword) {
    const Figure* figure = FigureByKeyword(keyword);
    if (!figure)
        return keyword;
    return QString::fromLatin1(kTests[figure->testId].name).trimmed();
}

} // namespace results
