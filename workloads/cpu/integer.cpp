// Integer: 32- and 16-bit arithmetic and division with a known answer.
//
// The arithmetic wraps in two's complement; it is done in unsigned types so that no signed
// overflow ever happens.
#include <cstdio>

#include "workloads/cpu/cpu.h"

// Fills four 512-element arrays from fixed formulas, runs them through wrapping arithmetic and
// guarded divisions, and compares a final sum with IntegerExpectedAnswer. Each repetition refills
// the arrays first, so with n at least 1, neither n nor the inner factor k changes the sum. The
// test ends as halted, failed or timed.
int32_t IntegerExpectedAnswer = -979231381;

namespace {
// Volatile forces the loads and stores: the quotients put in q, s1 and s2 never reach the final
// sum, so with plain variables the compiler could drop the divisions.
volatile int16_t s1, s2;
volatile int32_t q;
volatile int32_t answer;
volatile int32_t rep;
volatile int i;

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }
uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }
// Keeps the low 16 bits as a signed value: 2147483647 becomes -1.
int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(U(value) & 0xFFFFu)); }

// Truncating division that wraps where the quotient does not fit (INT32_MIN / -1).
int32_t Divide(int32_t a, int32_t b) { return b == -1 ? Wrap(0u - U(a)) : a / b; }
} // namespace

int IntegerTest(int32_t n) {
    volatile int32_t I1[512], I2[512];
    volatile int16_t H1[512], H2[512];
    const int32_t k = InnerRepetitionsOf(TestInteger);
    TimerStart(1);
    for (int32_t pass = 0; pass < k; ++pass) {
    for (rep = 0; rep < n; Step(rep)) {
        // Element 0 is set apart because 512 % i would divide by zero there.
        I1[0] = 30;
        I2[0] = 2147483647;
        H1[0] = 30;
        H2[0] = 32767;
        for (i = 1; i < 512; Step(i)) {
            I1[i] = i + 30;
            I2[i] = 512 % i;
            H1[i] = Low16(i * 30);
            H2[i] = static_cast<int16_t>(512 % i);
        }
        for (i = 0; i < 512; Step(i)) {
            int32_t a = Low16(I1[i]);
            int32_t b = Low16(I2[i]);
            s1 = Low16(Wrap(32767u - U(a) - U(b)));
            s2 = Low16(Wrap(U(a) + (32767u - U(b))));
            int32_t x = I1[i];
            // Equals 2147483647 - s1 * x, wrapped; at i = 0, s1 is 32738 and x is 30, giving
            // 2146501507.
            I1[i] = Wrap((0u - U(s1)) * U(x) + U(x) + (2147483647u - U(x)));
            int32_t y = I2[i];
            I2[i] = Wrap(U(s1) + U(y) + U(y) + (2147483647u - U(y)));
        }
        for (i = 0; i < 512; Step(i)) {
            if (I2[i] != 0)
                q = Wrap(U(Divide(I1[i], I2[i])) * U(I1[i]) - U(I1[i]));
            if (I1[i] != 0)
                answer = Wrap(U(Divide(I2[i], I1[i])) * U(I2[i]) - U(I2[i]));
            // Both divisions need the old values, and I1 then builds on the I2 just written.
            I2[i] = Wrap(U(I1[i]) + 1861185260u + U(I2[i]));
            I1[i] = Wrap(U(I2[i]) + 1861185260u + U(I1[i]));
            // H2[i] is zero where i divides 512, such as 256.
            if (H2[i] != 0)
                s2 = Low16(H1[i] / H2[i]);
            if (H1[i] != 0)
                s1 = Low16(H2[i] / H1[i]);
        }
    }
    answer = 0;
    for (i = 0; i < 512; Step(i))
        answer = Wrap(U(H1[i]) + U(answer) + U(I1[i]) - U(H2[i]) - U(I2[i]));
    }
    TimerStop(1);
    // A halt is reported ahead of the comparison, so a halted run is not called wrong.
    if (HaltPending())
        return ReportHalted(TestInteger);
    int32_t result = answer;
    bool wrong = result != IntegerExpectedAnswer;
    if (wrong && !HaltPending()) {
        char line[96];
        std::snprintf(line, sizeof line, "\nDEBUG answer = %ld, should be =  -979231381", static_cast<long>(result));
        WriteMessage(line, Information);
    }
    if (HaltPending())
        return ReportHalted(TestInteger);
    if (wrong)
        return ReportFailed(TestInteger, "\nError running integer test");
    ReportRepeatedTime(TestInteger, "Time = %.3f seconds\n", k);
    return 0;
}
