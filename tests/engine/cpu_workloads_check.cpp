// The processor and memory workloads as a user sees them in the results pane.
#include <regex>

#include "tests/engine/fixture.h"
#include "workloads/cpu/cpu.h"
#include "workloads/cpu/dhrystone.h"

using namespace kscheck;

namespace {
const char* const kTime = R"(\d\d:\d\d:\d\d)";

// Every line of the pane must match the patterns in order.
void ExpectLines(const std::string& text, const std::vector<std::string>& patterns) {
    // Each pattern eats its match from the front of rest. match_continuous lets a pattern match
    // only where the last one stopped, so an unexpected line between two expected ones fails
    // instead of being skipped.
    std::string rest = text;
    for (size_t row = 0; row < patterns.size(); ++row) {
        std::smatch match;
        std::regex pattern(patterns[row]);
        // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
        ASSERT_TRUE(std::regex_search(rest, match, pattern, std::regex_constants::match_continuous))
            << "row " << row << ": '" << patterns[row] << "' against: " << rest.substr(0, 200);
        rest = match.suffix();
    }
    // Text after the last pattern, such as a line printed twice at the end, is caught only here.
    EXPECT_EQ(rest, "") << "text left over";
}

// The doubled backslash hands the regex its own escape for a line feed. The name goes into the
// pattern unescaped, so it must not hold characters special to a regex; body in Line is a pattern
// as well.
std::string Starting(const std::string& name) { return std::string("\\n") + kTime + " " + name + ": Test starting"; }
std::string Line(const std::string& name, const std::string& body) {
    return std::string("\\n") + kTime + " " + name + ": " + body;
}

class CpuWorkloads : public testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }
};
} // namespace

TEST_F(CpuWorkloads, AllSevenTestsPutExactlyTheirLinesIntoThePane) {
    // The identifiers 0 to 6 are selected together and run as one request, so the list below also
    // fixes the order in which the tests run.
    for (int id = 0; id <= 6; ++id)
        RunOptions.Selected[id].store(1);
    ASSERT_TRUE(RunAndWait());
    const std::string seconds = R"(Time [0-9]+\.[0-9]{3} seconds\n)";
    // Both outcomes are allowed, because a fast machine may finish the passes in too short a time
    // for a rate.
    const std::string rate = R"((\d+ iterations in [0-9]+\.[0-9]{2} seconds \([0-9]+\.[0-9]{2} iterations per second\)\n|Did not run long enough; increase iterations\n))";
    const std::string dhry = R"(([0-9]+ Dhrystones per second \(500000 iterations in [0-9]+\.[0-9]{2} seconds\)\n|Did not run long enough; increase iterations\n))";
    std::vector<std::string> lines = {Starting("Floating Point"), Line("Floating Point", seconds),
                                      Starting("Integer"), Line("Integer", R"(Time = [0-9]+\.[0-9]{3} seconds\n)"),
                                      Starting("Data Movement"), Line("Data Movement", seconds),
                                      Starting("Memory Access")};
    // The range doubles from 256 to 2097152, which gives 14 lines. These patterns have no line
    // feed at their end, because the next line brings its own at its start.
    for (long size = 256; size <= 2097152; size *= 2)
        lines.push_back(Line("Memory Access", R"(Time [0-9]+\.[0-9]{3}, range size )" + std::to_string(size)));
    lines.push_back(Line("Memory Access", R"(Total time [0-9]+\.[0-9]{3} seconds\n)"));
    lines.push_back(Starting("Sieve"));
    lines.push_back(Line("Sieve", rate));
    lines.push_back(Starting("Cycles"));
    // A run that measures no time at all divides by zero and prints inf, which is accepted here.
    lines.push_back(Line("Cycles", R"(Processing rate  ([0-9]+\.[0-9]{3}|inf) million cycles/second\n)"));
    lines.push_back(Starting("Dhrystone"));
    lines.push_back(Line("Dhrystone", dhry));
    ExpectLines(PaneText(), lines);
    EXPECT_EQ(TestTable[TestFloatingPoint].Status, Ok);
    EXPECT_GT(TestTable[TestFloatingPoint].Result, 0.0);
    EXPECT_GT(TestTable[TestInteger].Result, 0.0);
    EXPECT_GT(TestTable[TestDataMovement].Result, 0.0);
}

TEST_F(CpuWorkloads, KnownAnswersHoldForEveryRepetitionCount) {
    // The workload is called directly on this thread, without the runner. Its answer must not
    // depend on the count, so one pass, two and many must all pass the same comparison.
    for (int32_t n : {1, 2, 700}) {
        ResetEngine();
        EXPECT_EQ(IntegerTest(n), 0) << "integer n=" << n;
        EXPECT_EQ(PaneText().find("Error"), std::string::npos) << "integer n=" << n << ": " << PaneText();
    }
    for (int32_t n : {1, 8000}) {
        ResetEngine();
        FloatingPointTest(n);
        EXPECT_EQ(PaneText().find("Error"), std::string::npos) << "floating n=" << n << ": " << PaneText();
        EXPECT_GT(TestTable[TestFloatingPoint].Result, 0.0) << "floating n=" << n;
    }
}

TEST_F(CpuWorkloads, SieveAndDhrystoneEndWithThePublishedValues) {
    for (int32_t n : {1, 3}) {
        // Cleared first, so that a count left by the previous round cannot pass for the result of
        // this one.
        SievePrimes = 0;
        EXPECT_EQ(SieveTest(n), 0);
        EXPECT_EQ(SievePrimes, 1899) << "sieve n=" << n;
    }
    // The values the benchmark's own program prints after its passes; the second execution
    // starts afresh after the first.
    using namespace dhrystone;
    for (int32_t n : {1, 2500}) {
        // DhrystoneTest has no count argument and reads the table's Number.
        TestTable[TestDhrystone].Number = n;
        EXPECT_EQ(DhrystoneTest(), 0);
        EXPECT_EQ(IntGlob, 5) << "n=" << n;
        EXPECT_TRUE(BoolGlob) << "n=" << n;
        EXPECT_EQ(Char1Glob, 'A') << "n=" << n;
        EXPECT_EQ(Char2Glob, 'B') << "n=" << n;
        EXPECT_EQ(Array1Glob[8], 7) << "n=" << n;
        // This element depends on the count: it starts at 10 and grows by one per pass, giving 11
        // for n = 1 and 2510 for n = 2500. Had the second execution gone on from the first one's
        // 11, it would end at 2511.
        EXPECT_EQ(Array2Glob[8][7], n + 10) << "n=" << n;
        // Both pointers are dereferenced below, so a null has to end the test here.
        ASSERT_NE(PtrGlb, nullptr);
        ASSERT_NE(PtrGlbNext, nullptr);
        EXPECT_EQ(PtrGlb->PtrComp, PtrGlbNext->PtrComp) << "n=" << n;
        struct Expected {
            Record* record;
            Enumeration enumComp;
            int intComp;
        };
        // The two records share the discriminant and the string but differ in the other two
        // components, so mixing them up would show.
        for (const Expected& e : {Expected{PtrGlb, Ident3, 17}, Expected{PtrGlbNext, Ident2, 18}}) {
            EXPECT_EQ(e.record->Discr, Ident1) << "n=" << n;
            EXPECT_EQ(e.record->EnumComp, e.enumComp) << "n=" << n;
            EXPECT_EQ(e.record->IntComp, e.intComp) << "n=" << n;
            EXPECT_STREQ(e.record->StringComp, "DHRYSTONE PROGRAM, SOME STRING") << "n=" << n;
        }
    }
}

// The walk in its steps of reading the halt flag is the plain walk, step for step; a pending
// halt takes no step.
TEST_F(CpuWorkloads, MemoryWalkIsThePlainWalk) {
    std::vector<int32_t> counts(262144), next(262144), plainCounts(262144);
    // Each link leads to an index below range, so the walk stays inside the vectors. For 83 the
    // links advance by 77 modulo 83: the start is 27 and the next index (27 + 4871347) % 83 = 21.
    // Both ranges have no common factor with their step, so a walk touches every entry of the
    // range before it comes back to its start.
    for (int32_t range : {83, 4096}) {
        for (int32_t i = 0; i < 262144; ++i) {
            counts[size_t(i)] = plainCounts[size_t(i)] = 0;
            next[size_t(i)] = (i + 4871347) % range;
        }
        const int32_t start = range / 3;
        int32_t p = start;
        // The reference walk counts an entry before following its link, so the final p itself is
        // not yet counted.
        for (int32_t step = 0; step < kMemoryAccessSteps; ++step) {
            ++plainCounts[size_t(p)];
            p = next[size_t(p)];
        }
        // MemoryAccessPosition is both input and output: the walk starts from it and leaves in it
        // the place where the next walk would go on.
        MemoryAccessPosition = start;
        MemoryAccessWalk(counts.data(), next.data());
        EXPECT_EQ(MemoryAccessPosition, p) << "range " << range;
        EXPECT_TRUE(counts == plainCounts) << "range " << range;
    }
    // counts and plainCounts still agree from the last range, so a single step taken in spite of
    // the halt would make them differ or move the position from 5.
    RunState.HaltRequested.store(1);
    MemoryAccessPosition = 5;
    MemoryAccessWalk(counts.data(), next.data());
    RunState.HaltRequested.store(0);
    EXPECT_EQ(MemoryAccessPosition, 5);
    EXPECT_TRUE(counts == plainCounts);
}

TEST_F(CpuWorkloads, WrongAnswersAreReportedAsErrors) {
    struct Row {
        const char* what;
        std::function<void()> force;
        std::function<void()> run;
        std::string expected;
    };
    // Each row forces a limit that the right result cannot meet. The floating point result
    // 1.00174999999998 lies under the normal 1.00175 but above the forced 1.0.
    std::vector<Row> rows = {
        {"integer", [] { IntegerExpectedAnswer = 12345; }, [] { IntegerTest(2); },
         "\nDEBUG answer = -979231381, should be =  -979231381\nError running integer test\nInteger: ended in Error\n"},
        {"floating", [] { FloatingPointHighest = 1.0; }, [] { FloatingPointTest(1); },
         "\nDEBUG answer = 1.00174999999998e+00, should be =  1.00174999999998e+00\nError running floating "
         "test\nFloating Point: ended in Error\n"},
    };
    for (const Row& row : rows) {
        ResetEngine();
        row.force();
        row.run();
        // The right values return before the comparison, whatever its outcome, so neither the next
        // row nor a later test runs with a forced one.
        IntegerExpectedAnswer = -979231381;
        FloatingPointHighest = 1.00175;
        EXPECT_EQ(PaneText(), row.expected) << row.what;
    }
    // Without the Information type the DEBUG line stays out, the error does not.
    ResetEngine();
    RunOptions.OutputTypes[Information] = 0;
    IntegerExpectedAnswer = 1;
    IntegerTest(1);
    IntegerExpectedAnswer = -979231381;
    EXPECT_EQ(PaneText(), "\nError running integer test\nInteger: ended in Error\n");
}

TEST_F(CpuWorkloads, RatesNeedMoreThanThirtyMilliseconds) {
    struct Row {
        const char* what;
        std::vector<double> clock;
        std::function<void()> run;
        std::string body;
    };
    // The clock lists hold the start and stop readings, so the rates follow exactly: 500 passes in
    // 1.25 s make 400.00 per second, and 1000 in 0.5 s make 2000. A count of 0 passed to SieveTest
    // means the table's Number, while 4 overrides the Number of 1. The pass of 10 ms and the one
    // of no time stay below the limit and get the message instead of a rate.
    std::vector<Row> rows = {
        {"sieve 500 in 1.25 s", {10.0, 11.25}, [] { TestTable[TestSieve].Number = 500; SieveTest(0); },
         "500 iterations in 1.25 seconds (400.00 iterations per second)\n"},
        {"sieve 1 pass", {10.0, 10.01}, [] { TestTable[TestSieve].Number = 1; SieveTest(0); },
         "Did not run long enough; increase iterations\n"},
        {"sieve count argument wins", {0.0, 2.0}, [] { TestTable[TestSieve].Number = 1; SieveTest(4); },
         "4 iterations in 2.00 seconds (2.00 iterations per second)\n"},
        {"dhrystone 0 passes", {5.0, 5.0}, [] { TestTable[TestDhrystone].Number = 0; DhrystoneTest(); },
         "Did not run long enough; increase iterations\n"},
        {"dhrystone 1000 in 0.5 s", {0.0, 0.5}, [] { TestTable[TestDhrystone].Number = 1000; DhrystoneTest(); },
         "2000 Dhrystones per second (1000 iterations in 0.50 seconds)\n"},
        {"cycles in zero time", {3.0, 3.0}, [] { CyclesTest(); }, "Processing rate  inf million cycles/second\n"},
        {"cycles in 1 s", {0.0, 1.0}, [] { CyclesTest(); }, "Processing rate  150.000 million cycles/second\n"},
    };
    for (const Row& row : rows) {
        ResetEngine();
        UseFakeClock(row.clock);
        row.run();
        std::string text = PaneText();
        // The colons inside the time of day have no blank after them, so the first colon with a
        // blank ends the workload's name. The rest of the pane must then be the body alone.
        size_t colon = text.find(": ");
        ASSERT_NE(colon, std::string::npos) << row.what;
        EXPECT_EQ(text.substr(colon + 2), row.body) << row.what;
    }
}

TEST_F(CpuWorkloads, HaltsEndTheWorkloadsWithWasHalted) {
    struct Row {
        const char* what;
        std::function<void()> run;
        const char* name;
    };
    std::vector<Row> rows = {
        {"floating", [] { FloatingPointTest(10); }, "Floating Point"},
        {"integer", [] { IntegerTest(10); }, "Integer"},
        {"data movement", [] { DataMovementTest(10); }, "Data Movement"},
        {"sieve", [] { SieveTest(10); }, "Sieve"},
        {"cycles", [] { CyclesTest(); }, "Cycles"},
        {"dhrystone", [] { TestTable[TestDhrystone].Number = 10; DhrystoneTest(); }, "Dhrystone"},
    };
    for (const Row& row : rows) {
        ResetEngine();
        // The halt is pending before the workload starts, so each must notice it by itself and
        // print neither a time nor a rate.
        RunState.HaltRequested.store(1);
        row.run();
        RunState.HaltRequested.store(0);
        EXPECT_EQ(PaneText(), std::string("\n") + row.name + ": was Halted\n") << row.what;
    }
}

TEST_F(CpuWorkloads, HaltInTheFifthMemoryRangeShowsFiveLinesAndTheTotal) {
    // The fifth walk's stop is the tenth reading of the clock.
    UseFakeClock({0.0, 0.5}, 9, [] { RunState.HaltRequested.store(1); });
    // The clock's action runs on this same thread in the middle of the call, so the moment of the
    // halt is the same in every run.
    MemoryAccessTest();
    RunState.HaltRequested.store(0);
    std::string text = PaneText();
    size_t rangeLines = 0;
    for (size_t at = text.find("range size"); at != std::string::npos; at = text.find("range size", at + 1))
        ++rangeLines;
    // The ranges 256, 512, 1024, 2048 and 4096 make five lines: the range during which the halt
    // came is still reported, and no sixth begins.
    EXPECT_EQ(rangeLines, 5u) << text;
    EXPECT_NE(text.find("range size 4096"), std::string::npos) << text;
    EXPECT_NE(text.find(": Total time "), std::string::npos) << text;
    const std::string halted = "\nMemory Access: was Halted\n";
    // The length is compared first, because the subtraction is unsigned and would wrap for a
    // shorter text.
    EXPECT_TRUE(text.size() > halted.size() && text.substr(text.size() - halted.size()) == halted) << text;
}
