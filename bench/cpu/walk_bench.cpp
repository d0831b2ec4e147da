// The memory access walk against the plain C++ loop a programmer would write for the same walk,
// over the same two 1 MB arrays and the same 14 ranges: interleaved pairs (the order swapping
// from pair to pair), the median of each side and the median of the pairs' ratios.
//
//   walk_bench [pairs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "workloads/cpu/cpu.h"
#include "bench/median.h"

namespace {
constexpr int32_t kElements = 262144;
constexpr int32_t kRanges[14] = {32,   64,   128,   256,   512,   1024,   2048,
                                 4096, 8192, 16384, 32768, 65536, 131072, 262144};

int32_t plainPosition;

// What one would write: the position in a register, the arrays plain.
__attribute__((noinline)) void PlainWalk(int32_t* counts, const int32_t* next) {
    int32_t p = plainPosition;
    for (int32_t step = 0; step < kMemoryAccessSteps; ++step) {
        ++counts[p];
        p = next[p];
    }
    plainPosition = p;
}

// Seconds of the 14 walks, the arrays set up before each as the test does.
template <typename Walk> double Walks(int32_t* counts, int32_t* next, Walk walk) {
    double total = 0.0;
    for (int32_t range : kRanges) {
        for (int32_t i = 0; i < kElements; ++i) {
            counts[i] = 0;
            next[i] = (i + 4871347) % range;
        }
        auto start = std::chrono::steady_clock::now();
        walk();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<int32_t> countsStore(kElements), nextStore(kElements);
    int32_t* counts = countsStore.data();
    int32_t* next = nextStore.data();
    auto ours = [&] { MemoryAccessWalk(counts, next); };
    auto plain = [&] { PlainWalk(counts, next); };
    std::vector<double> oursTimes, plainTimes, ratios;
    Walks(counts, next, ours); // warm-up
    for (int pair = 0; pair < pairs; ++pair) {
        double a, b;
        if (pair % 2 == 0) {
            a = Walks(counts, next, ours);
            b = Walks(counts, next, plain);
        } else {
            b = Walks(counts, next, plain);
            a = Walks(counts, next, ours);
        }
        oursTimes.push_back(a);
        plainTimes.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("memory walk (14 x 2,000,000 steps): Kestrelon %.1f ms, plain loop %.1f ms, ratio %.3f "
                "(median of %d interleaved pairs; pair ratios %.3f to %.3f)\n",
                bench::Median(oursTimes) * 1e3, bench::Median(plainTimes) * 1e3, bench::Median(ratios), pairs,
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
