#!/bin/sh
# Disk Random Access against fio on the same directory and a file of the same content and size,
# with the same number of 4 KiB operations, interleaved (Kestrelon, fio, Kestrelon, fio, ...):
# with the cache bypassed against fio --rw=randrw --bs=4k --direct=1 --sync=dsync, with the cache
# in use against the same fio job buffered (direct=0, no sync, the file in the cache).
# Each mode runs RUNS pairs (default 3); MODES picks the modes (default "bypass cache"). The
# shared drive is noisy, so the ratio is also given as the median of the pairs' own ratios; a
# DIRECTORY on a file system of its own (for example ext4 on a loop device over a file in
# /dev/shm) takes other programs' traffic out of the figure.
# Usage: [MODES="bypass cache"] bench/disk/run_random_bench.sh BUILD_DIR [DIRECTORY] [RUNS]
set -eu
build=${1:?usage: run_random_bench.sh BUILD_DIR [DIRECTORY] [RUNS]}
dir=${2:-$build/bench/disk/scratch}
runs=${3:-3}
modes=${MODES:-bypass cache}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
command -v fio >/dev/null 2>&1 || { echo "fio is missing (scripts/setup.sh installs it)" >&2; exit 1; }
bench="$build/bench/disk/disk_bench"
out=$(mktemp -d)
trap 'rm -rf "$out" "$dir/ks-bench-program" "$dir/fio-random"' EXIT

ours() { # bypass|cache: the test's own rate, MiB/s
    KS_BENCH_DIR="$dir" "$bench" --random-once="$1" 2>"$out/ours.err" || { cat "$out/ours.err" >&2; exit 1; }
}

# The first run puts the source pieces into the bench's program directory. Before each of its
# runs fio's file is built anew from the same pieces, as the test builds its file: the same
# content, size and preparation.
ours bypass >/dev/null
mkdir -p "$dir/fio-random"
fio_file="$dir/fio-random/random.dat"
build_fio_file() {
    rm -f "$fio_file"
    cat "$dir/ks-bench-program/x\$\$\$ks00.exe" >"$fio_file"
    for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$dir/ks-bench-program/x\$\$\$ks03.met" >>"$fio_file"; done
}
build_fio_file
size=$(stat -c %s "$fio_file")
blocks=$((size / 4096))
ops=$((2 * blocks)) # one read and one write per whole block

theirs() { # bypass|cache: fio's rate over both directions, MiB/s
    build_fio_file
    # Like the test, fio starts with nothing of the file system left to write back.
    sync -f "$fio_file"
    if [ "$1" = bypass ]; then
        set -- --direct=1 --sync=dsync
    else
        cat "$fio_file" >/dev/null
        set -- --direct=0 --invalidate=0
    fi
    fio --name=ks --filename="$fio_file" --size="$size" --rw=randrw --bs=4k --ioengine=psync \
        --numjobs=1 --gtod_reduce=1 --io_size=$((ops * 4096)) --number_ios="$ops" --output-format=json "$@" \
        >"$out/fio.json" 2>"$out/fio.err" || { cat "$out/fio.err" >&2; exit 1; }
    python3 -c "
import json, sys
j = json.load(open(sys.argv[1]))['jobs'][0]
moved = j['read']['io_bytes'] + j['write']['io_bytes']
ios = j['read']['total_ios'] + j['write']['total_ios']
if ios != int(sys.argv[2]):
    sys.exit(f'fio made {ios} operations, not {sys.argv[2]}')
print(f\"{moved / (j['job_runtime'] / 1000) / 1048576:.3f}\")" "$out/fio.json" "$ops"
}

i=1
while [ "$i" -le "$runs" ]; do
    for mode in $modes; do
        echo "$mode $(ours $mode) $(theirs $mode)" >>"$out/pairs"
    done
    i=$((i + 1))
done

python3 - "$out/pairs" "$dir" "$size" "$ops" <<'PY'
import statistics, sys
pairs = {}
for line in open(sys.argv[1]):
    mode, k, f = line.split()
    pairs.setdefault(mode, []).append((float(k), float(f)))
print(f"Disk Random Access against fio randrw 4k on {sys.argv[2]}: file of {sys.argv[3]} bytes, "
      f"{sys.argv[4]} operations each (MiB/s)")
print(f"{'mode':36} {'Kestrelon':>10} {'fio':>10} {'ratio':>6} {'pairs':>6}  each pair")
names = {"bypass": "Bypass / fio direct=1 sync=dsync", "cache": "Use / fio buffered, cached"}
for mode in ("bypass", "cache"):
    rows = pairs.get(mode, [])
    if not rows:
        continue
    k = statistics.median(r[0] for r in rows)
    f = statistics.median(r[1] for r in rows)
    each = " ".join(f"{a:.1f}/{b:.1f}" for a, b in rows)
    paired = statistics.median(a / b for a, b in rows if b)
    print(f"{names[mode]:36} {k:10.1f} {f:10.1f} {k / f if f else 0:6.2f} {paired:6.2f}  {each}")
PY
