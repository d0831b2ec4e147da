// What reading the command line costs: the table's parser (QCommandLineParser) on a long "run"
// line and on the window's empty one, beside a plain scan of the same words with strcmp, the
// least any parser of ours could cost. run_cli_bench.sh sets these beside the program's start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/options.h"

namespace {

std::vector<char*> Line(std::initializer_list<const char*> words) {
    std::vector<char*> line;
    for (const char* word : words)
        line.push_back(const_cast<char*>(word));
    line.push_back(nullptr);
    return line;
}

const std::initializer_list<const char*> kRunLine = {
    "kestrelon", "run",  "sieve", "dhrystone", "--repeat", "5",   "--set",       "SIEVE=20000",
    "--set",     "LOGOFF", "--json", "out.json", "--label",  "night", "--no-store"};

void TableParser(benchmark::State& state, std::initializer_list<const char*> words) {
    std::vector<char*> line = Line(words);
    for (auto _ : state) {
        cli::Arguments arguments;
        int status = cli::ParseArguments(static_cast<int>(line.size()) - 1, line.data(), &arguments);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(arguments);
    }
}

// The floor: each word compared with every option name of the run command, no values kept.
void PlainScan(benchmark::State& state) {
    std::vector<char*> line = Line(kRunLine);
    const char* names[] = {"--repeat", "--set", "--json", "--csv", "--label", "--database",
                           "--no-store", "--fit", "--pin", "--quiet", "--help", "-h"};
    for (auto _ : state) {
        int known = 0;
        for (size_t i = 2; i + 1 < line.size(); ++i)
            for (const char* name : names)
                known += std::strcmp(line[i], name) == 0;
        benchmark::DoNotOptimize(known);
    }
}

void BM_TableParserRunLine(benchmark::State& state) {
    TableParser(state, kRunLine);
}
void BM_TableParserWindow(benchmark::State& state) {
    TableParser(state, {"kestrelon"});
}
BENCHMARK(BM_TableParserRunLine);
BENCHMARK(BM_TableParserWindow);
BENCHMARK(PlainScan);

} // namespace

BENCHMARK_MAIN();
