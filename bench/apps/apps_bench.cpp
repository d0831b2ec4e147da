// Application Load as the runner calls it, against a direct posix_spawn and wait of the same
// prepared program: the test's own overhead over starting the program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "workloads/apps/apps.h"
#include "workloads/prepared/prepared_program.h"

extern char** environ;

namespace {
std::string kProgram;

// The prepared program, made from the build's small program in the user's cache; the tests are
// pointed at its directory so that its check before each use stays out of the figures.
void UsePreparedProgram() {
    if (!kProgram.empty())
        return;
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    std::string problem;
    if (!PreparedProgram(&kProgram, &problem)) {
        std::fprintf(stderr, "apps_bench: %s\n", problem.c_str());
        std::exit(1);
    }
    SetAppsProgramDirectory(kProgram.substr(0, kProgram.rfind('/')));
}

void BM_ApplicationLoadTest(benchmark::State& state) {
    for (int32_t& type : RunOptions.OutputTypes)
        type = 0;
    UsePreparedProgram();
    for (auto _ : state) {
        if (AppLoadTest() != 0) {
            state.SkipWithError("Application Load failed");
            break;
        }
    }
}

bool DirectSpawnAndWait() {
    char name[] = "k";
    char* argv[] = {name, name, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
}

void BM_DirectSpawnAndWait(benchmark::State& state) {
    UsePreparedProgram();
    for (auto _ : state) {
        if (!DirectSpawnAndWait()) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Both starts in turn, so that the load of a shared machine falls on both alike: the medians of
// each and their ratio.
void BM_ApplicationLoadOverDirect(benchmark::State& state) {
    for (int32_t& type : RunOptions.OutputTypes)
        type = 0;
    UsePreparedProgram();
    std::vector<double> direct, test;
    for (auto _ : state) {
        double t0 = pf::MonotonicSeconds();
        DirectSpawnAndWait();
        double t1 = pf::MonotonicSeconds();
        AppLoadTest();
        double t2 = pf::MonotonicSeconds();
        direct.push_back((t1 - t0) * 1e6);
        test.push_back((t2 - t1) * 1e6);
    }
    state.counters["direct_us"] = Median(direct);
    state.counters["test_us"] = Median(test);
    state.counters["ratio"] = Median(direct) > 0 ? Median(test) / Median(direct) : 0.0;
}
} // namespace

BENCHMARK(BM_DirectSpawnAndWait)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplicationLoadTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplicationLoadOverDirect)->Unit(benchmark::kMicrosecond)->Iterations(3000);

BENCHMARK_MAIN();
