// What each test's figure is: its keyword, name, unit and direction, and how it follows from the
// measured interval, as the tests' descriptions (runner/tests.cpp) give it; nothing reads figures
// back out of pane text.
#pragma once

#include <QString>

#include "engine/test_description.h"

namespace results {

// The tests' own terms (engine/test_description.h), under the names the results have always used.
using ::Better;
using ::FigureKind;

// One row per test: TestId, keyword, figure and the fixed parts of how it is computed.
struct Figure {
    int testId;
    const char* keyword; // the macro keyword; the composites have keywords of their own
    const char* figure;  // what the value is, for people
    const char* unit;
    Better better;
    FigureKind kind;
    double constant;       // CountPerSecond: a fixed count (0: the entry's Number); MegaPerSecond:
                           // the millions; Score: the reference time
    double minimumSeconds; // a shorter run is reported as not long enough (0: no minimum)
};

// FigureOf: the row of a TestId, nullptr for a TestId that is no test of its own.
const Figure* FigureOf(int testId);
// FigureByKeyword: the row of a keyword, letter case aside; nullptr when unknown.
const Figure* FigureByKeyword(const QString& keyword);
// The rows in TestId order.
const Figure* FiguresBegin();
const Figure* FiguresEnd();

// FigureValue: the figure of an execution that lasted elapsed seconds with count (the entry's
// Number) and bytes moved. NaN where the interval gives no figure (zero or negative).
double FigureValue(const Figure& figure, double elapsed, double count, double bytes);
// CountOf: the count the test ran with: its fixed count, or the entry's Number.
double CountOf(const Figure& figure, double number);

const char* BetterName(Better better); // "lower" or "higher"

// TestName: a test's name as the window shows it ("Floating Point") from its keyword; the
// keyword itself when it names no test.
QString TestName(const QString& keyword);

} // namespace results
