#!/usr/bin/env bash
# The spread of the processor tests' figures against what the machine itself gives: for each test,
# "kestrelon run TEST --fit SECONDS --pin CPU --repeat 10" and a plain C loop that lasts as long as
# one of the test's repetitions, pinned to the same processor with taskset, run interleaved
# (A B A B) for ROUNDS rounds. Prints each round's CV of both and the median of the ratios
# CV(test) / CV(loop). With BEFORE=path/to/an/older/kestrelon the older program runs as a third
# side (its own fitting, no --warmup option), for a figure before and after.
#
# Usage: bench/engine/cv_pinned.sh KESTRELON [SECONDS] [CPU] [ROUNDS]
set -u
prog=$1
target=${2:-0.5}
cpu=${3:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
rounds=${4:-3}
before=${BEFORE:-}
tests=${TESTS:-"floatingpoint integer datamovement cycles memoryaccess sieve dhrystone"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache

# The plain loop: N repetitions of a dependent integer loop of `iterations` steps, each timed on
# the monotonic clock; prints the CV in percent.
cat >"$work/loop.c" <<'EOF'
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
static double run(long iterations) {
    volatile long x = 0;
    double start = now();
    for (long i = 0; i < iterations; ++i)
        x = x + i;
    return now() - start;
}
int main(int argc, char** argv) {
    double seconds = atof(argv[1]);
    int n = atoi(argv[2]);
    long iterations = 1000;
    while (run(iterations) < 0.05)
        iterations *= 2;
    iterations = (long)(iterations * seconds / run(iterations));
    double sum = 0, sum2 = 0;
    run(iterations); /* the same warm-up the test gets */
    for (int i = 0; i < n; ++i) {
        double t = run(iterations);
        sum += t;
        sum2 += t * t;
    }
    double mean = sum / n, var = (sum2 - n * mean * mean) / (n - 1);
    printf("%.3f\n", 100.0 * sqrt(var > 0 ? var : 0) / mean);
    return 0;
}
EOF
cc -O2 -o "$work/loop" "$work/loop.c" -lm || exit 1

# One test's run: "CV MEDIAN_ELAPSED" of its measured records.
kestrelon_cv() {
    local binary=$1 test=$2 extra=$3
    # shellcheck disable=SC2086
    "$binary" run "$test" --fit "$target" --pin "$cpu" --repeat 10 $extra --no-store --set LOGOFF \
        --json "$work/run.json" >/dev/null 2>&1 || { echo "- -"; return; }
    python3 - "$work/run.json" <<'PY'
import json, statistics, sys
run = json.load(open(sys.argv[1]))
records = [r for r in run["records"] if r["status"] == "ok" and not r.get("warmup")]
values = [r["value"] for r in records]
elapsed = [r["elapsed_s"] for r in records]
print("%.3f %.6f" % (statistics.stdev(values) / statistics.mean(values) * 100, statistics.median(elapsed)))
PY
}

printf '%-14s %5s %10s %9s %9s %9s %7s\n' test round seconds "CV test" "CV loop" "CV before" ratio
for test in $tests; do
    ratios=()
    for round in $(seq "$rounds"); do
        read -r cv seconds < <(kestrelon_cv "$prog" "$test" "--warmup 1")
        loop=$(taskset -c "$cpu" "$work/loop" "$seconds" 10)
        old="-"
        if [ -n "$before" ]; then
            read -r old _ < <(kestrelon_cv "$before" "$test" "")
        fi
        ratio=$(python3 -c "print('%.2f' % ($cv / max($loop, 1e-9)))" 2>/dev/null || echo -)
        ratios+=("$ratio")
        printf '%-14s %5s %10s %9s %9s %9s %7s\n' "$test" "$round" "$seconds" "$cv" "$loop" "$old" "$ratio"
    done
    printf '%-14s median CV(test)/CV(loop): %s\n' "$test" \
        "$(printf '%s\n' "${ratios[@]}" | grep -v '^-$' | sort -g | awk '{a[NR]=$1} END {print NR ? a[int((NR+1)/2)] : "-"}')"
done
