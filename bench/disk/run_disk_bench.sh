#!/bin/sh
# The disk tests against fio on the same directory, side by side: Disk Write and Disk Read with
# the cache bypassed against fio with direct=1, and with the cache in use against fio buffered,
# all with blocks of 64 KiB.
# Usage: bench/disk/run_disk_bench.sh BUILD_DIR [DIRECTORY]
set -eu
build=${1:?usage: run_disk_bench.sh BUILD_DIR [DIRECTORY]}
dir=${2:-$build/bench/disk/scratch}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if ! command -v fio >/dev/null 2>&1; then
    echo "fio is missing: installing it with apt" >&2
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y fio >&2; else sudo apt-get install -y fio >&2; fi
fi
out=$(mktemp -d)
trap 'rm -rf "$out" "$dir/ks-bench-program" "$dir/fio-bench"' EXIT

KS_BENCH_DIR="$dir" "$build/bench/disk/disk_bench" --benchmark_format=json >"$out/ours.json" 2>"$out/ours.err" ||
    { cat "$out/ours.err" >&2; exit 1; }

# fio: one job per measurement, repeated; the median bandwidth. The write volume is the test's
# (50 blocks); the read file is the size of the test's file.
read_bytes=$(python3 -c "import os,sys; print(os.path.getsize(sys.argv[1]))" "$build/bin/x\$\$\$ks00.exe")
mkdir -p "$dir/fio-bench"
fio_median() { # rw direct size repeats [extra]
    rw=$1 direct=$2 size=$3 repeats=$4
    shift 4
    i=0
    while [ $i -lt "$repeats" ]; do
        fio --name=ks --directory="$dir/fio-bench" --rw="$rw" --bs=64k --size="$size" --direct="$direct" \
            --ioengine=psync --numjobs=1 --output-format=json "$@" >"$out/fio.json" 2>/dev/null
        python3 -c "import json,sys; j=json.load(open(sys.argv[1]))['jobs'][0]; print(j['$rw' == 'write' and 'write' or 'read']['bw_bytes']/1048576)" "$out/fio.json"
        i=$((i + 1))
    done | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}
fio_write_direct=$(fio_median write 1 3276800 15 --unlink=1)
fio_write_dsync=$(fio_median write 1 3276800 15 --unlink=1 --sync=dsync)
fio_read_direct=$(fio_median read 1 "$read_bytes" 5)
fio_write_buffered=$(fio_median write 0 3276800 15 --unlink=1)
fio_read_buffered=$(fio_median read 0 "$read_bytes" 5 --invalidate=0)

python3 - "$out/ours.json" "$dir" "$fio_write_direct" "$fio_write_dsync" "$fio_read_direct" \
    "$fio_write_buffered" "$fio_read_buffered" <<'PY'
import json, sys
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    ours[(b["name"].split("/")[0], b.get("label", ""))] = b.get("MiB/s", 0.0)
d, wd, ws, rd, wb, rb = sys.argv[2], *map(float, sys.argv[3:])
print(f"Disk tests against fio on {d} (64 KiB blocks, MiB/s, median)")
print(f"{'measurement':44} {'Kestrelon':>10} {'fio':>10} {'ratio':>6}")
rows = [
    ("Disk Write, Bypass / fio direct=1", ours[("BM_DiskWrite", "Bypass")], wd),
    ("Disk Write, Bypass / fio direct=1 sync=dsync", ours[("BM_DiskWrite", "Bypass")], ws),
    ("Disk Read, Bypass / fio direct=1", ours[("BM_DiskRead", "Bypass")], rd),
    ("Disk Write, Use / fio buffered", ours[("BM_DiskWrite", "Use")], wb),
    ("Disk Read, Use / fio buffered, cached", ours[("BM_DiskRead", "Use")], rb),
]
for name, k, f in rows:
    print(f"{name:44} {k:10.1f} {f:10.1f} {k / f if f else 0:6.2f}")
# Disk Random Access is paired with fio randrw by run_random_bench.sh.
print(f"{'Disk Random Access, Bypass':44} {ours[('BM_DiskRandom', 'Bypass')]:10.3f}")
print(f"{'Disk Random Access, Use':44} {ours[('BM_DiskRandom', 'Use')]:10.3f}")
PY
