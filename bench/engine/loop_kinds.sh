#!/usr/bin/env bash
# How much the machine itself moves loops of different kinds: a plain C loop of extended-precision
# (x87) arithmetic on memory-resident operands, as Floating Point does, and the plain integer loop
# that cv_pinned.sh compares the tests with, taking turns (A B A B) on one processor, each about
# MS milliseconds. Prints each round's CV of both and the median of the ratios CV(x87)/CV(integer).
# On a machine whose processors share their cores with others (a virtual machine), the x87 loop
# can step between speeds further than the integer loop, and then no program's Floating Point
# figure can be as steady as the integer loop.
#
# Usage: bench/engine/loop_kinds.sh [CPU] [ROUNDS] [MS]
set -u
cpu=${1:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
rounds=${2:-5}
ms=${3:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/kinds.c" <<'EOF'
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
static volatile long double A[8], B[8];
static volatile int rep, i;
static double extended(long n) {
    double start = now();
    for (rep = 0; rep < n; rep = rep + 1) {
        for (i = 0; i < 8; i = i + 1) {
            A[i] = i;
            B[i] = 8 % (i + 1);
        }
        for (i = 0; i < 8; i = i + 1) {
            A[i] = (A[i] * A[i] + 1.0L) / 100000.0L;
            B[i] = B[i] * B[i] * A[i] + B[i];
        }
    }
    return now() - start;
}
static double integer(long n) {
    volatile long x = 0;
    double start = now();
    for (long j = 0; j < n; ++j)
        x = x + j;
    return now() - start;
}
static long scale(double (*loop)(long), double seconds) {
    long n = 1000;
    while (loop(n) < seconds / 4)
        n *= 2;
    return (long)(n * seconds / loop(n));
}
static double cv(const double* v, int n) {
    double sum = 0, squares = 0;
    for (int k = 0; k < n; ++k)
        sum += v[k];
    double mean = sum / n;
    for (int k = 0; k < n; ++k)
        squares += (v[k] - mean) * (v[k] - mean);
    return 100.0 * sqrt(squares / (n - 1)) / mean;
}
int main(int argc, char** argv) {
    double seconds = atof(argv[1]) / 1000.0;
    enum { N = 40 };
    long ne = scale(extended, seconds), ni = scale(integer, seconds);
    double e[N], n[N];
    for (int k = 0; k < N; ++k) {
        e[k] = extended(ne);
        n[k] = integer(ni);
    }
    printf("%.2f %.2f\n", cv(e, N), cv(n, N));
    return 0;
}
EOF
cc -O2 -o "$work/kinds" "$work/kinds.c" -lm || exit 1
printf '%5s %10s %12s %7s\n' round "CV x87" "CV integer" ratio
ratios=()
for round in $(seq "$rounds"); do
    read -r e n < <(taskset -c "$cpu" "$work/kinds" "$ms")
    ratio=$(python3 -c "print('%.2f' % ($e / max($n, 1e-9)))")
    ratios+=("$ratio")
    printf '%5s %10s %12s %7s\n' "$round" "$e" "$n" "$ratio"
done
printf 'median CV(x87)/CV(integer) on processor %s: %s\n' "$cpu" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
