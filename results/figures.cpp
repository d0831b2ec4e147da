// The figure table: one row per test, in TestId order.
#include "results/figures.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"

namespace results {
namespace {

constexpr const char* kSeconds = "seconds";
constexpr const char* kTime = "time";

// The counts the runner gives the counted processor tests.
constexpr double kFloatingPointCount = 8000, kIntegerCount = 700, kDataMovementCount = 5000;
// The cycles loop counts as 150 million processor cycles.
constexpr double kCyclesMillions = 150;
// The composites' reference times.
constexpr double kCpuReference = 243.5411, kCompositeReference = 834.135679;
// Sieve and Dhrystone say "Did not run long enough" at 0.03 s or less.
constexpr double kShortest = 0.03;

const Figure kFigures[] = {
    {TestFloatingPoint, "FLOATINGPOINT", kTime, kSeconds, Better::Lower, FigureKind::Seconds,
     kFloatingPointCount, 0},
    {TestInteger, "INTEGER", kTime, kSeconds, Better::Lower, FigureKind::Seconds, kIntegerCount, 0},
    {TestDataMovement, "DATAMOVEMENT", kTime, kSeconds, Better::Lower, FigureKind::Seconds,
     kDataMovementCount, 0},
    {TestMemoryAccess, "MEMORYACCESS", "total time", kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestSieve, "SIEVE", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, kShortest},
    {TestCycles, "CYCLES", "processing rate", "million cycles per second", Better::Higher,
     FigureKind::MegaPerSecond, kCyclesMillions, 0},
    {TestDhrystone, "DHRYSTONE", "rate", "Dhrystones per second", Better::Higher, FigureKind::CountPerSecond,
     0, kShortest},
    {TestDiskWrite, "DISKWRITE", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0, 0},
    {TestDiskRead, "DISKREAD", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0, 0},
    {TestDiskRandom, "DISKRANDOM", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0, 0},
    {TestDisketteWrite, "DISKETTEWRITE", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0,
     0},
    {TestDisketteRead, "DISKETTEREAD", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0,
     0},
    {TestDisketteRandom, "DISKETTERANDOM", "throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond,
     0, 0},
    {TestMetafile, "METAFILE", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestBitBlt, "BITMAPDONTSTRETCH", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestBitmapScale, "BITMAPSTRETCH", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestTextDisplay, "TEXTDISPLAY", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestSimpleVectors, "SIMPLEVECTOR", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestComplexVectors, "COMPLEXVECTOR", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestFilledVectors, "FILLVECTOR", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestHanoi, "HANOI", "time to solve", kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestAppLoad, "APPLICATIONLOAD", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestExcel, "EXCEL", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestDeScribe, "DESCRIBE", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestUser, "USER", kTime, kSeconds, Better::Lower, FigureKind::Seconds, 0, 0},
    {TestCpuComposite, "CPUSCORE", "Kestrelon CPU score", "score", Better::Higher, FigureKind::Score,
     kCpuReference, 0},
    {TestFullComposite, "COMPOSITE", "Kestrelon Composite score", "score", Better::Higher, FigureKind::Score,
     kCompositeReference, 0},
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

const Figure* FiguresBegin() {
    return std::begin(kFigures);
}
const Figure* FiguresEnd() {
    return std::end(kFigures);
}

const Figure* FigureOf(int testId) {
    for (const Figure& figure : kFigures)
        if (figure.testId == testId)
            return &figure;
    return nullptr;
}

const Figure* FigureByKeyword(const QString& keyword) {
    for (const Figure& figure : kFigures)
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
    return QString::fromLatin1(kTestNames[figure->testId]).trimmed();
}

} // namespace results
