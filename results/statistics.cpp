// Median, mean, sample standard deviation and CV; ranks with ties for the Mann-Whitney U test.
#include "results/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace results {

// Takes the vector by value because it sorts it in place; the caller's order stays as it was. An
// empty input gives n = 0 and NaN in the other fields.
Summary Summarize(std::vector<double> values) {
    Summary s;
    s.n = static_cast<int>(values.size());
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (s.n == 0) {
        s.median = s.min = s.max = s.mean = s.stdev = s.cvPercent = kNaN;
        return s;
    }
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    size_t half = values.size() / 2;
    // With four values half is 2, so 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    s.median = values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / s.n;
    // The sample formula divides by n - 1, which is zero for a single value; median, min, max and
    // mean stay valid.
    if (s.n < 2) {
        s.stdev = s.cvPercent = kNaN;
        return s;
    }
    double squares = 0.0;
    for (double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.stdev = std::sqrt(squares / (s.n - 1));
    s.cvPercent = s.mean != 0.0 ? s.stdev / std::fabs(s.mean) * 100.0 : kNaN;
    return s;
}

MannWhitney MannWhitneyU(const std::vector<double>& a, const std::vector<double>& b) {
    struct Item {
        double value;
        bool first;
    };
    std::vector<Item> all;
    all.reserve(a.size() + b.size());
    for (double v : a)
        all.push_back({v, true});
    for (double v : b)
        all.push_back({v, false});
    std::sort(all.begin(), all.end(), [](const Item& x, const Item& y) { return x.value < y.value; });

    // Mid-ranks over runs of equal values; the runs' sizes give the tie correction.
    double rankSumA = 0.0, tieTerm = 0.0;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j].value == all[i].value)
            ++j;
        // Positions i+1 to j, counted from 1, share their average: for 1, 2, 2, 3 the two 2s have
        // i = 1, j = 3 and rank 2.5.
        double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        for (size_t k = i; k < j; ++k)
            if (all[k].first)
                rankSumA += rank;
        double t = static_cast<double>(j - i);
        tieTerm += t * t * t - t;
        i = j;
    }
    double n1 = static_cast<double>(a.size()), n2 = static_cast<double>(b.size()), n = n1 + n2;
    MannWhitney result;
    result.u = rankSumA - n1 * (n1 + 1.0) / 2.0;
    double mean = n1 * n2 / 2.0;
    double variance = n1 * n2 / 12.0 * ((n + 1.0) - tieTerm / (n * (n - 1.0)));
    // Zero when all values are equal, NaN when both samples are empty; the negated test catches
    // both and reports no difference.
    if (!(variance > 0.0)) {
        result.z = 0.0;
        result.p = 1.0;
        return result;
    }
    // Continuity correction of 0.5, floored at zero; z is therefore never negative and doesn't
    // show which sample is larger.
    double distance = std::max(std::fabs(result.u - mean) - 0.5, 0.0);
    result.z = distance / std::sqrt(variance);
    // Two-sided tail of the normal approximation.
    result.p = std::min(1.0, std::erfc(result.z / std::sqrt(2.0)));
    return result;
}

} // namespace results
