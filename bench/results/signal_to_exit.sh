#!/usr/bin/env bash
# How long "kestrelon run" takes from SIGTERM to its end while it writes to a private PostgreSQL
# 15: with the server answering (A) and with the run's backend stopped by SIGSTOP, so that a write
# hangs (B). Pairs are interleaved (A B A B ...); prints each pair and the medians of A, B and B/A.
# Usage: bench/results/signal_to_exit.sh KESTRELON [PAIRS]
set -u
prog=$(realpath "$1")
pairs=${2:-7}
tests=$(cd "$(dirname "$0")/../../tests/results" && pwd)
. "$tests/lib.sh"
. "$tests/pg_cluster.sh"
stopped=
trap '[ -n "$stopped" ] && kill -CONT $stopped 2>/dev/null; pg_remove; rm -rf "$work"' EXIT
export HOME="$work/home" KESTRELON_STORE_TIMEOUT=60
mkdir -p "$HOME"
pg_init >/dev/null || { echo "the private server did not start" >&2; exit 1; }

# one_trial hung|answering: the seconds from SIGTERM to the end of the run
one_trial() {
    "$prog" run sieve --repeat 100 --set SIEVE=5000 --set LOGOFF --database "$pg_url" >/dev/null 2>&1 &
    local runner=$!
    for _ in $(seq 1 400); do
        [ "$(pg_sql kestrelon 'SELECT COUNT(*) FROM records' 2>/dev/null)" -ge 1 ] 2>/dev/null && break
        sleep 0.05
    done
    if [ "$1" = hung ]; then
        stopped=$(pg_sql kestrelon "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid() ORDER BY backend_start DESC LIMIT 1")
        kill -STOP "$stopped"
    fi
    sleep 1
    local start end
    start=$(date +%s.%N)
    kill -TERM $runner
    wait $runner 2>/dev/null
    end=$(date +%s.%N)
    if [ -n "$stopped" ]; then
        kill -CONT "$stopped"
        stopped=
    fi
    pg_sql kestrelon "DELETE FROM statistics; DELETE FROM records; DELETE FROM runs" >/dev/null
    echo "$end - $start" | bc -l
}

a=() b=()
for i in $(seq 1 "$pairs"); do
    a+=("$(one_trial answering)")
    b+=("$(one_trial hung)")
    printf 'pair %d: answering %.3f s, hung %.3f s\n' "$i" "${a[-1]}" "${b[-1]}"
done
python3 - "${a[*]}" "${b[*]}" <<'PY'
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
print("median from SIGTERM to the end: answering %.3f s, hung backend %.3f s, ratio hung/answering %.2f"
      % (statistics.median(a), statistics.median(b), statistics.median(y / x for x, y in zip(a, b))))
PY
