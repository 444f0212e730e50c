#!/usr/bin/env bash
# Convert Assignments to Tasks timed as the planner runs it: whole `winproj` processes, each against
# the host's own open and save of the same plan, in turn. A machine folder is laid out as
# locale_bench.sh lays it out (LINES material lines on Foundations, ASSIGNMENTS equipment lines on
# Superstructure, each with a cost object of its own, 20 calendars of EXCEPTIONS exceptions) and the
# demo's connect of BRIDGE run; the plan and the ERP are kept aside. Then, RUNS times, both put back
# before each pair (outside the time):
#   the floor:   winproj Bridge.mpp, one task changed and "save" typed at its prompt;
#   the command: winproj Bridge.mpp, Superstructure selected, Convert Assignments to Tasks with
#                equipment ticked, then "save".
# Prints each pair's wall time, processor time and peak memory and their ratios, then the medians and
# the digest of the plan's dump after the last run. With CALLGRIND=1 it runs one pair under `valgrind
# --tool=callgrind` instead and prints their instructions.
# Usage: convert_process.sh BUILD_DIR SOURCE_DIR [LINES/ASSIGNMENTS/EXCEPTIONS [RUNS]]  (default 5000/2000/1000 9)
set -euo pipefail
export LANG=C.UTF-8
unset LC_ALL
build=$(realpath "$1") source=$(realpath "$2") size=${3:-5000/2000/1000} runs=${4:-9}
IFS=/ read -r lines assignments exceptions <<<"$size"
setup="$build/tools/kova-setup/kova-setup" erp="$build/tools/kova-erp/kova-erp"
tolvane="$build/setup/tolvane" winproj="$build/tools/winproj/winproj"
home=$(mktemp -d "${TMPDIR:-/tmp}/convert-process.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$home"' EXIT
export KOVA_HOME="$home"
"$build/bench/locale/locale-seed" "$source/testdata/demo-erp.json" "$home/seed.json" "$lines" "$assignments" "$exceptions"
"$setup" >/dev/null
"$erp" create DEMO --seed "$home/seed.json" --default >/dev/null
printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null
cd "$home"
"$winproj" --script "$source/testdata/demo-connect.script" --transcript bridge.transcript --run ConnectProject \
    >/dev/null || { tail -n 5 bridge.transcript >&2; exit 1; }
superstructure=$(printf 'outline\nquit\n' | "$winproj" Bridge.mpp | sed 's/^winproj> //' |
    awk '$2 == "Superstructure" {print $1; exit}')
printf 'select %s\nrun ConvertAssignmentsToTask\ntick chkEquipment\nclick cmdConvert\nOK\nsave\nquit\n' \
    "$superstructure" >convert.input
printf 'set 1 Text2 again\nsave\nquit\n' >floor.input
mkdir -p before
cp Bridge.mpp before/ && sqlite3 erp/DEMO.db ".backup before/DEMO.db"
[ ! -f Bridge.log ] || cp Bridge.log before/
restore() {
    cp before/Bridge.mpp Bridge.mpp && rm -f erp/DEMO.db-wal erp/DEMO.db-shm && cp before/DEMO.db erp/DEMO.db
    rm -f Bridge.log Bridge.jnl
    [ ! -f before/Bridge.log ] || cp before/Bridge.log Bridge.log
}
timed() { # prints "wall processor kilobytes" of one run of the command given
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o time.txt "$@" >/dev/null
    end=$(date +%s.%N)
    read -r user system kilobytes < <(tail -n 1 time.txt)
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc) $kilobytes"
}
check() {
    grep -q "Process completed successfully." convert.out || { echo "the conversion did not complete" >&2; exit 1; }
    "$winproj" Bridge.mpp --dump </dev/null >dump.txt
    echo "digest: plan $(sha256sum <dump.txt | cut -c1-16) ($(grep -c '^  [0-9]* uid' dump.txt) tasks)"
}

if [ -n "${CALLGRIND:-}" ]; then
    count() { valgrind --tool=callgrind --callgrind-out-file="$1" "${@:3}" <"$2" 2>&1 >"$1.stdout" | sed -n 's/.*Collected : //p'; }
    restore
    echo "floor instructions: $(count callgrind.out.floor floor.input "$winproj" Bridge.mpp)"
    restore
    echo "command instructions: $(count callgrind.out.command convert.input "$winproj" Bridge.mpp)"
    cp callgrind.out.command.stdout convert.out
    check
    exit 0
fi

printf '| run | floor: wall, processor, peak | convert: wall, processor, peak | ratios |\n|---|---|---|---|\n'
: >pairs.txt
for i in $(seq "$runs"); do
    restore
    read -r fw fp fk < <(timed "$winproj" Bridge.mpp <floor.input)
    restore
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o time.txt "$winproj" Bridge.mpp <convert.input >convert.out
    end=$(date +%s.%N)
    read -r user system ck < <(tail -n 1 time.txt)
    cw=$(echo "$end - $start" | bc) cp=$(echo "$user + $system" | bc)
    echo "$fw $fp $fk $cw $cp $ck" >>pairs.txt
    printf '| %d | %.2f s, %.2f s, %d MB | %.2f s, %.2f s, %d MB | %.2fx, %.2fx, %.2fx |\n' "$i" "$fw" "$fp" \
        $((fk / 1024)) "$cw" "$cp" $((ck / 1024)) "$(echo "$cw / $fw" | bc -l)" "$(echo "$cp / $fp" | bc -l)" \
        "$(echo "$ck / $fk" | bc -l)"
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf 'medians: wall ratio %.2fx, processor ratio %.2fx, peak memory ratio %.2fx; processor %.2f s against %.2f s\n' \
    "$(awk '{print $4 / $1}' pairs.txt | median)" "$(awk '{print $5 / $2}' pairs.txt | median)" \
    "$(awk '{print $6 / $3}' pairs.txt | median)" "$(awk '{print $5}' pairs.txt | median)" \
    "$(awk '{print $2}' pairs.txt | median)"
check
