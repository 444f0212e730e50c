#!/usr/bin/env bash
# What one commit per created line costs on this disk, whatever program makes it: the ERP stand-in's own
# database (made from plansync-bench's seed, ELEMENTS charge elements and LINES budget lines), then COUNT
# budget lines added by the database's own shell, once each in a transaction of its own and once all in
# one, with the settings the stand-in opens its database with. The difference, per line, is the least a
# command pays for each line it creates while every create is committed on its own.
# Prints the wall and processor times of each run; with CALLGRIND=1, the instructions of one run each way.
# Usage: commit_floor.sh BUILD_DIR [ELEMENTS LINES [COUNT [RUNS]]]      (default 2000 20000 10000 3)
set -euo pipefail
build=$(realpath "$1") elements=${2:-2000} lines=${3:-20000} count=${4:-10000} runs=${5:-3}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export KOVA_HOME="$home"
"$build/bench/plansync/plansync-bench" "$elements" "$lines" --write-seed "$home/seed.json" >/dev/null
"$build/tools/kova-setup/kova-setup" >/dev/null
"$build/tools/kova-erp/kova-erp" create DEMO --seed "$home/seed.json" --default >/dev/null
db="$home/erp/DEMO.db"
cp "$db" "$home/start.db"
settings="PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 16384;"
# Lines of the work packages, as the plan's new lines are: numbers past those the seed gave.
sqlite3 "$db" "SELECT project_id, plan_id, ce_id FROM charge_element WHERE trim(ce_id, ' ') LIKE 'W%' ORDER BY ce_id" |
    awk -F'|' -v count="$count" '
        { p[NR] = $1; l[NR] = $2; c[NR] = $3 }
        END {
            for (i = 0; i < count; ++i) {
                k = i % NR + 1
                printf "INSERT INTO budget_line(project_id, plan_id, ce_id, cost_type, seq_no, cost_object, unit, " \
                       "quantity, required_quantity, start_ts, finish_ts, schedule_link, external_schedule) VALUES " \
                       "(\x27%s\x27, \x27%s\x27, \x27%s\x27, 1, %d, \x27CONCRETE\x27, \x27m3\x27, 5, 5, " \
                       "\x2720250303080000\x27, \x2720250425170000\x27, 3, \x27Big.mpp\x27);\n", p[k], l[k], c[k], 1000 + int(i / NR)
            }
        }' >"$home/inserts.sql"
{ echo "$settings"; sed 's/^/BEGIN; /; s/$/ COMMIT;/' "$home/inserts.sql"; } >"$home/each.sql"
{ echo "$settings"; echo "BEGIN;"; cat "$home/inserts.sql"; echo "COMMIT;"; } >"$home/all.sql"
fresh() { cp "$home/start.db" "$db" && rm -f "$db-wal" "$db-shm"; }
if [ -n "${CALLGRIND:-}" ]; then
    # The instructions of the shell's run each way (valgrind --tool=callgrind), once: their difference is what
    # the database library itself spends on the commits (the statements that begin and end them, and each
    # commit's work), without the disk's waits.
    count() { fresh; valgrind --tool=callgrind --callgrind-out-file=/dev/null sqlite3 "$db" <"$1" 2>&1 >/dev/null |
                  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
    each=$(count "$home/each.sql")
    all=$(count "$home/all.sql")
    printf 'instructions: %d commits %s, one commit %s, the commits %s (%.0f a line)\n' "$count" "$each" "$all" \
        "$((each - all))" "$(echo "($each - $all) / $count" | bc -l)"
    exit 0
fi
timed() { # "wall processor" seconds of one run of the shell on a fresh copy of the database
    fresh
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$home/time.txt" sqlite3 "$db" <"$1" >/dev/null
    end=$(date +%s.%N)
    read -r user system < <(tail -n 1 "$home/time.txt")
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc)"
}
printf '| run | %d commits: wall, processor | one commit: wall, processor | per line: wall, processor |\n|---|---|---|---|\n' "$count"
for i in $(seq "$runs"); do
    read -r each eachp < <(timed "$home/each.sql")
    read -r all allp < <(timed "$home/all.sql")
    [ "$(sqlite3 "$db" "SELECT count(*) FROM budget_line")" -eq $((lines + count)) ] ||
        { echo "the lines were not all added" >&2; exit 1; }
    printf '| %d | %.2f s, %.2f s | %.2f s, %.2f s | %.0f us, %.0f us |\n' "$i" "$each" "$eachp" "$all" "$allp" \
        "$(echo "($each - $all) * 1000000 / $count" | bc -l)" "$(echo "($eachp - $allp) * 1000000 / $count" | bc -l)"
done
