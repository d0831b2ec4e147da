#!/usr/bin/env bash
# The command line's share of the program's start: the parser alone (cli_bench: the table's
# QCommandLineParser beside a plain strcmp scan), then the whole process of "kestrelon --version"
# (which parses and ends) beside "kestrelon --help" and /bin/true, interleaved by hyperfine.
# Usage: bench/cli/run_cli_bench.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: run_cli_bench.sh BUILD_DIR}" && pwd)
"$build/bench/cli/cli_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
command -v hyperfine >/dev/null || { echo "hyperfine is not installed"; exit 0; }
hyperfine -N --warmup 5 --runs 60 "$build/bin/kestrelon --version" "$build/bin/kestrelon run --help" /bin/true
