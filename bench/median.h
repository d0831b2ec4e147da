// The median the benchmarks quote: of the rounds' times, or of the interleaved pairs' ratios
// (the middle value, or the mean of the two middle ones; not a number for no values).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
