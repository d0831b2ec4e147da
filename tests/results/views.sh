#!/usr/bin/env bash
# The dashboard's views in a private PostgreSQL 15 server: a run reads back through
# kestrelon_runs and kestrelon_figures with real times and JSON, whatever the session's time zone;
# a store made by the first schema is brought forward with its rows; and over a year of nights of
# fifty machines, the queries that docs/results.md gives for a Grafana panel read the last 30 days
# through an index, not by scanning the tables, and leave its warm-ups out.
# Usage: views.sh KESTRELON RESULTS_MD
set -u
prog=$1
doc=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
. "$here/pg_cluster.sh"
trap 'pg_remove; rm -rf "$work"' EXIT
pg_begin

# ---- a run through the views ------------------------------------------------------------------------
"$prog" run sieve dhrystone --warmup 0 --repeat 3 --set SIEVE=1 --set DHRYSTONE=1000 --set LOGOFF --label night \
    --database "$pg_url" >/dev/null 2>err.txt || fail "run: $(cat err.txt)"
[ "$(pg_sql kestrelon 'SELECT version FROM schema_version')" = 4 ] || fail "the schema is not version 4"
got=$(pg_sql kestrelon "SELECT count(*), count(DISTINCT run_id), min(pg_typeof(recorded_at)::text),
    min(pg_typeof(parameters)::text), bool_and(host_name <> '' AND cpu_model IS NOT NULL),
    string_agg(DISTINCT test || ':' || unit || ':' || better, ' ' ORDER BY test || ':' || unit || ':' || better)
    FROM kestrelon_figures WHERE label = 'night'")
[ "$got" = "6|1|timestamp with time zone|jsonb|t|DHRYSTONE:Dhrystones per second:higher SIEVE:seconds:lower" ] ||
    fail "kestrelon_figures: $got"
got=$(pg_sql kestrelon "SELECT records, failed, pg_typeof(settings)::text, settings->>'repeat', ended_at >= started_at
    FROM kestrelon_runs WHERE label = 'night'")
[ "$got" = "6|0|jsonb|3|t" ] || fail "kestrelon_runs: $got"
# The view's times are the stored instants under any session time zone.
got=$(psql -X -q -t -A -h "$pgsock" -U kestrelon -d kestrelon -c "SET TimeZone = 'Pacific/Chatham'" -c \
    "SELECT count(*) FROM kestrelon_runs r JOIN runs USING (run_id)
     WHERE to_char(r.started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') = runs.started_utc")
[ "$got" = 1 ] || fail "the view's start is not the stored instant under another time zone ($got)"

# ---- a store of the first schema is brought forward ----------------------------------------------------
pg_sql postgres "CREATE DATABASE old" >/dev/null
pg_sql old "
CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);
CREATE TABLE machines (fingerprint TEXT PRIMARY KEY, host_name TEXT, cpu_model TEXT, logical_cores INTEGER,
  physical_cores INTEGER, memory_bytes DOUBLE PRECISION, first_seen_utc TEXT NOT NULL, stamp_json TEXT NOT NULL);
CREATE TABLE runs (run_id TEXT PRIMARY KEY, fingerprint TEXT NOT NULL REFERENCES machines(fingerprint),
  label TEXT NOT NULL, started_utc TEXT NOT NULL, ended_utc TEXT, kestrelon_version TEXT, build_commit TEXT,
  machine_json TEXT NOT NULL, settings_json TEXT NOT NULL);
CREATE INDEX runs_started ON runs (started_utc);
CREATE TABLE records (run_id TEXT NOT NULL REFERENCES runs(run_id) ON DELETE CASCADE, seq INTEGER NOT NULL,
  test TEXT NOT NULL, repetition INTEGER NOT NULL, status TEXT NOT NULL, value DOUBLE PRECISION, unit TEXT NOT NULL,
  better TEXT NOT NULL, elapsed_s DOUBLE PRECISION, too_short INTEGER NOT NULL, params_json TEXT NOT NULL,
  details_json TEXT NOT NULL, text TEXT NOT NULL, time_utc TEXT NOT NULL, PRIMARY KEY (run_id, seq));
CREATE INDEX records_test ON records (test);
CREATE TABLE statistics (run_id TEXT NOT NULL REFERENCES runs(run_id) ON DELETE CASCADE, test TEXT NOT NULL,
  n INTEGER NOT NULL, median DOUBLE PRECISION, min DOUBLE PRECISION, max DOUBLE PRECISION, mean DOUBLE PRECISION,
  stdev DOUBLE PRECISION, cv_percent DOUBLE PRECISION, unit TEXT NOT NULL, better TEXT NOT NULL,
  too_short INTEGER NOT NULL, PRIMARY KEY (run_id, test));
INSERT INTO machines VALUES ('00000000000000aa', 'oldhost', 'Old CPU', 2, 2, 4e9, '2025-01-01T01:00:00.000Z', '{}');
INSERT INTO runs VALUES ('11111111-2222-4333-8444-555555555555', '00000000000000aa', 'before', '2025-01-01T01:00:00.000Z',
  '2025-01-01T01:00:05.000Z', '1.0', 'abc', '{}', '{\"repeat\": 1}');
INSERT INTO records VALUES ('11111111-2222-4333-8444-555555555555', 0, 'SIEVE', 1, 'ok', 0.5, 'seconds', 'lower',
  0.5, 0, '{\"count\": 1}', '{}', 'Sieve: 0.50 seconds', '2025-01-01T01:00:01.000Z');" >/dev/null || fail "no old store"
"$prog" results list --database "postgresql://kestrelon@/old?host=$pgsock" >list.txt 2>&1 || fail "list of the old store: $(cat list.txt)"
[ "$(pg_sql old 'SELECT version FROM schema_version')" = 4 ] || fail "the old store was not brought forward"
# Its records were measured ones: none is taken for a warm-up.
got=$(pg_sql old "SELECT host_name, recorded_at = '2025-01-01 01:00:01+00', parameters->>'count', warmup FROM kestrelon_figures")
[ "$got" = "oldhost|t|1|f" ] || fail "the old store's record through the view: $got"

# ---- a year of nights of fifty machines; the dashboard's queries read the last 30 days by index -------------
pg_sql kestrelon "
INSERT INTO machines SELECT 'f' || lpad(to_hex(m), 15, '0'), 'lab' || m, 'CPU ' || (m % 5), 8, 4, 16e9,
  '2025-01-01T00:00:00.000Z', '{}' FROM generate_series(1, 50) m;
INSERT INTO runs SELECT md5(m || '/' || d), 'f' || lpad(to_hex(m), 15, '0'), 'nightly',
  to_char((now() - d * interval '1 day') AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), NULL, '1', 'x', '{}', '{}'
  FROM generate_series(1, 50) m, generate_series(0, 364) d;
INSERT INTO records SELECT r.run_id, k, CASE WHEN k < 3 THEN 'SIEVE' ELSE 'DHRYSTONE' END, k % 3 + 1, 'ok', random(),
  CASE WHEN k < 3 THEN 'seconds' ELSE 'Dhrystones per second' END, CASE WHEN k < 3 THEN 'lower' ELSE 'higher' END,
  1, 0, '{}', '{}', '', r.started_utc FROM runs r, generate_series(0, 5) k WHERE r.label = 'nightly';
INSERT INTO statistics SELECT run_id, test, 3, percentile_cont(0.5) WITHIN GROUP (ORDER BY value), min(value), max(value),
  avg(value), stddev(value), 0, min(unit), min(better), 0 FROM records JOIN runs USING (run_id) WHERE label = 'nightly'
  GROUP BY run_id, test;
-- Each night's Dhrystone warms up four times first (more than it measures, so a median that counted them
-- would be one of them), at figures far above every measured one: no panel shows them.
INSERT INTO records (run_id, seq, test, repetition, status, value, unit, better, elapsed_s, too_short, warmup,
  params_json, details_json, text, time_utc)
  SELECT r.run_id, 6 + k, 'DHRYSTONE', k + 1, 'ok', 1000 + random(), 'Dhrystones per second', 'higher', 1, 0, 1,
  '{}', '{}', '', r.started_utc FROM runs r, generate_series(0, 3) k WHERE r.label = 'nightly';
ANALYZE;" >/dev/null || fail "the fleet's year was not made"

# The queries between the ---sql fences of the document that a comment names, with Grafana's macros
# filled in as Grafana fills them.
doc_query() {
    awk -v name="-- $1" '$0 == "```sql" { inside = 1; text = ""; next }
        $0 == "```" { if (inside && found) { printf "%s", text; exit } inside = 0; found = 0; next }
        inside { if ($0 == name) found = 1; text = text $0 "\n" }' "$doc" |
        sed -e "s/\\\$__timeFilter(\([a-z_]*\))/\1 BETWEEN now() - interval '30 days' AND now()/g" -e "s/\\\$test/DHRYSTONE/g"
}
for name in "figure over time per machine" "fleet ranking by a test" "runs of the last night"; do
    sql=$(doc_query "$name")
    [ -n "$sql" ] || { fail "docs/results.md has no query '$name'"; continue; }
    rows=$(pg_sql kestrelon "$sql" 2>&1 | wc -l)
    case $name in
    "figure over time per machine") want=$((50 * 30)) ;;
    "fleet ranking by a test") want=50 ;;
    *) want=50 ;;
    esac
    # A night is one run per machine (this script's own run adds one more).
    [ "$rows" -ge "$want" ] || fail "'$name' gave $rows rows, not $want or more"
    # The lab's measured Dhrystone figures are below 1, its warm-ups' above 1000 (the figure is the
    # third column of both panels' rows).
    if [ "$name" != "runs of the last night" ]; then
        high=$(pg_sql kestrelon "$sql" | awk -F'|' '$0 ~ /lab[0-9]/ && $3 + 0 >= 1 { n++ } END { print n + 0 }')
        [ "$high" -eq 0 ] || fail "'$name' counts warm-ups: $high rows with a figure of 1 or more"
    fi
    plan=$(pg_sql kestrelon "EXPLAIN $sql")
    grep -qE 'Index (Only )?Scan using (records_test_time|runs_time|runs_machine_time)|Bitmap Index Scan on (records_test_time|runs_time|runs_machine_time)' <<<"$plan" ||
        fail "'$name' reads no index of the views: $plan"
    grep -qE 'Seq Scan on records ' <<<"$plan" && fail "'$name' scans all records: $plan"
done
# The 30-day query of the document's own examples, too.
plan=$(pg_sql kestrelon "EXPLAIN SELECT r.host_name, s.median FROM statistics s JOIN kestrelon_runs r USING (run_id)
    WHERE s.test = 'DHRYSTONE' AND r.started_at > now() - interval '30 days'")
grep -qE 'runs_time|runs_machine_time' <<<"$plan" || fail "the 30-day query reads no index: $plan"
finish
