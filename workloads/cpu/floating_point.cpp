// Floating point: extended-precision arithmetic and library functions with a known answer.
#include <cmath>
#include <cstdio>

#include "workloads/cpu/cpu.h"

// Repeats a small long double calculation over two eight-element arrays, n times in each of k
// timed passes, and checks the answer against a narrow window before reporting a time. Each
// repetition refills A and B from the index, so the answer does not grow with n or k. A halt is
// looked at only after the loops have ended; a halt and a wrong answer both return 1.0.
double FloatingPointLowest = 1.0017499999999;
double FloatingPointHighest = 1.00175;

namespace {
// Memory-resident, so every step loads and stores.
volatile long double A[8];
volatile long double B[8];
volatile double G;
volatile int32_t rep;
volatile int i;
} // namespace

double FloatingPointTest(int32_t n) {
    const int32_t k = InnerRepetitionsOf(TestFloatingPoint);
    TimerStart(1);
    for (int32_t pass = 0; pass < k; ++pass) {
    for (rep = 0; rep < n; Step(rep)) {
        for (i = 0; i < 8; Step(i)) {
            A[i] = i;
            B[i] = 8 % (i + 1);
        }
        for (i = 0; i < 8; Step(i)) {
            A[i] = (A[i] * A[i] + 1.0L) / 100000.0L;
            B[i] = B[i] * B[i] * A[i] + B[i];
        }
        // Both elements end up as the smaller of the two. B is 0 at indexes 0, 1, 3 and 7, so
        // those pairs become 0; index 2 takes 0.00005 from A.
        for (i = 0; i < 8; Step(i)) {
            if (A[i] > B[i])
                A[i] = B[i];
            else
                B[i] = A[i];
        }
    }
    G = 0.0;
    for (i = 0; i < 8; Step(i))
        G = static_cast<double>((A[i] + G) + B[i]);
    long double x = A[7];
    long double magnitude = x >= 0.0L ? x : -x;
    // A[7] is 0 by now, so the logarithm is taken of 1 instead and adds nothing.
    long double z = x >= 0.1L ? x : 1.0L;
    // The sum so far is 0.0017; cos(0) adds 1 and sin(0.00005) about 0.00005, which gives about
    // 1.00175.
    G = std::cos(static_cast<double>(B[1])) + std::sqrt(static_cast<double>(magnitude)) +
        std::sin(static_cast<double>(B[2])) + std::tan(static_cast<double>(A[3])) +
        std::log(static_cast<double>(z)) + G;
    }
    TimerStop(1);
    if (HaltPending()) {
        ReportHalted(TestFloatingPoint);
        return 1.0;
    }
    double answer = G;
    bool wrong = answer < FloatingPointLowest || answer > FloatingPointHighest;
    if (wrong && !HaltPending()) {
        char line[96];
        std::snprintf(line, sizeof line, "\nDEBUG answer = %.14e, should be =  1.00174999999998e+00", answer);
        WriteMessage(line, Information);
    }
    if (HaltPending()) {
        ReportHalted(TestFloatingPoint);
        return 1.0;
    }
    if (wrong) {
        ReportFailed(TestFloatingPoint, "\nError running floating test");
        return 1.0;
    }
    ReportRepeatedTime(TestFloatingPoint, "Time %.3f seconds\n", k);
    return static_cast<double>(A[0] + B[0]);
}
