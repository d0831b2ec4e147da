// The disk tests as the runner calls them, on the directory named by
// KS_BENCH_DIR (default: the current directory), with the cache bypassed and in use. Each
// benchmark reports the rate the test itself showed (MiB/s, the median of its iterations).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "workloads/disk/disk.h"
#include "workloads/prepared/prepared_program.h"

namespace {
std::string benchDir;
std::string programDir;

// The pieces of the bench in one directory: the prepared x$$$ks00.exe made from the build's small
// program, and the metafile piece, or a stand-in of 32 KiB while the graphics files are not built.
void SetUpWorld() {
    if (!benchDir.empty())
        return;
    const char* dir = std::getenv("KS_BENCH_DIR");
    benchDir = std::filesystem::absolute(dir && *dir ? dir : ".").string();
    programDir = benchDir + "/ks-bench-program";
    std::filesystem::create_directories(programDir);
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    SetPreparedProgramCache(programDir);
    std::string prepared, problem;
    if (!PreparedProgram(&prepared, &problem)) {
        std::fprintf(stderr, "disk_bench: %s\n", problem.c_str());
        std::exit(1);
    }
    std::string metafile = std::string(KS_DATA_DIR) + "/x$$$ks03.met";
    if (std::filesystem::exists(metafile)) {
        std::filesystem::copy_file(metafile, programDir + "/x$$$ks03.met",
                                   std::filesystem::copy_options::overwrite_existing);
    } else {
        std::ofstream(programDir + "/x$$$ks03.met", std::ios::binary) << std::string(32768, 'm');
    }
    setenv("KSDRIVES", ("C=" + benchDir).c_str(), 1);
    SetDiskProgramDirectory(programDir);
    for (int32_t& type : RunOptions.OutputTypes)
        type = 0;
    for (int id : {TestDiskWrite, TestDiskRead, TestDiskRandom})
        CopyField(TestTable[id].Path, "C:");
}

template <typename Fn> void DiskTest(benchmark::State& state, int testId, Fn run) {
    SetUpWorld();
    RunOptions.UseCache = static_cast<int32_t>(state.range(0));
    std::vector<double> rates;
    for (auto _ : state) {
        if (run() != 0) {
            state.SkipWithError("the test failed");
            break;
        }
        double rate = 0;
        std::sscanf(TestTable[testId].Message, "%lf", &rate);
        rates.push_back(rate);
    }
    if (!rates.empty()) {
        std::sort(rates.begin(), rates.end());
        state.counters["MiB/s"] = rates[rates.size() / 2];
    }
    state.SetLabel(state.range(0) ? "Use" : "Bypass");
}

void BM_DiskWrite(benchmark::State& s) {
    DiskTest(s, TestDiskWrite, [] { return DiskWriteTest(50); });
}
void BM_DiskRead(benchmark::State& s) {
    DiskTest(s, TestDiskRead, [] { return DiskReadTest(); });
}
void BM_DiskRandom(benchmark::State& s) {
    DiskTest(s, TestDiskRandom, [] { return DiskRandomTest(); });
}
} // namespace

BENCHMARK(BM_DiskWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_DiskRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DiskRandom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// One Disk Random Access test, for a script that interleaves it with another tool: prints the
// rate the test showed (MiB/s).
int RunRandomOnce(bool useCache) {
    SetUpWorld();
    RunOptions.UseCache = useCache ? 1 : 0;
    if (DiskRandomTest() != 0) {
        std::fprintf(stderr, "the Disk Random Access test failed\n");
        return 1;
    }
    double rate = 0;
    std::sscanf(TestTable[TestDiskRandom].Message, "%lf", &rate);
    std::printf("%.3f\n", rate);
    return 0;
}

// --random-once=bypass or --random-once=cache: one test (see RunRandomOnce); otherwise the
// benchmarks.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--random-once=bypass")
        return RunRandomOnce(false);
    if (argc == 2 && std::string(argv[1]) == "--random-once=cache")
        return RunRandomOnce(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
