// Statistics of repetitions: median, spread, coefficient of variation, and the Mann-Whitney U
// test that tells whether two runs of a test differ.
#pragma once

#include <vector>

namespace results {

struct Summary {
    int n = 0;
    double median = 0, min = 0, max = 0, mean = 0;
    double stdev = 0;     // sample standard deviation (n - 1); NaN for fewer than 2 values
    double cvPercent = 0; // stdev / mean * 100; NaN for fewer than 2 values or a zero mean
};

// Summarize: the statistics of values (none may be NaN); n = 0 for an empty list.
Summary Summarize(std::vector<double> values);

struct MannWhitney {
    double u = 0; // U of the first sample (the smaller of the two is not taken)
    double z = 0; // the normal deviate, with continuity and tie correction
    double p = 1; // two-sided p
};
// MannWhitneyU: the two-sided test by the normal approximation with the tie correction of the
// variance and a continuity correction of one half. Both samples must be non-empty.
MannWhitney MannWhitneyU(const std::vector<double>& a, const std::vector<double>& b);

// The smallest number of repetitions on each side for a verdict, and the level it uses.
constexpr int kVerdictMinimum = 5;
constexpr double kSignificance = 0.05;
// CV above which the pane warns that the machine may have been busy.
constexpr double kBusyCvPercent = 5.0;

} // namespace results
