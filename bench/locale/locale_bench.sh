#!/usr/bin/env bash
# Times the commands that turn numbers and times into text one at a time, each against the planning
# program's open and save of the same plan in the same run (all whole runs of the host program, as a
# user starts them): a connect that brings twenty calendars of many exceptions each, Synchronize Master
# Data on that plan (every exception applied again), the budget-line browser opened on a charge element
# with many lines, and Convert Assignments to Tasks on a charge element with many assignments.
# Prints a table row per size and the digests of the plans, logs and transcripts the runs produced;
# with --expect FILE it fails when a digest differs from the one FILE lists for that size.
#
# Usage: locale_bench.sh BUILD_DIR SOURCE_DIR [--expect FILE] [LINES/ASSIGNMENTS/EXCEPTIONS ...]
#        (default sizes 1000/500/250 and 5000/2000/1000; the machine folders go under TMPDIR, else /tmp,
#        and are removed unless KEEP_BENCH_HOME is set; a kept one also holds the ERP as it was before
#        the first connect, erp-before-connect, and the plan Bridge.mpp as its connect left it,
#        Bridge-connected.mpp, for timing single commands again)
set -euo pipefail
# The user's locale as a Debian machine has it out of the box: one whose files are read when it is
# opened (the plain C locale has none to read, and would hide that cost).
export LANG=C.UTF-8
unset LC_ALL
build=$(realpath "$1") source=$(realpath "$2")
shift 2
expect=""
if [ "${1:-}" = "--expect" ]; then expect=$(realpath "$2"); shift 2; fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000/500/250 5000/2000/1000)
here="$source/bench/locale"
seedgen="$build/bench/locale/locale-seed"
setup="$build/tools/kova-setup/kova-setup" erp="$build/tools/kova-erp/kova-erp"
tolvane="$build/setup/tolvane" winproj="$build/tools/winproj/winproj"
status=0

# timed NAME INPUT COMMAND...: runs the command with INPUT as its standard input (its output kept in
# NAME.out) and sets `wall` and `cpu` (user plus system) in seconds.
timed() {
    local name=$1 input=$2
    shift 2
    /usr/bin/time -f '%e %U %S' -o "time.$name" "$@" <"$input" >"$name.out"
    read -r wall user system < <(tail -n 1 "time.$name")
    cpu=$(echo "$user + $system" | bc)
}

# floor PLAN: the plan copied aside, opened, one task changed and saved; sets `floor_wall`, `floor_cpu`.
floor() {
    mkdir -p floor
    cp "$1" floor/
    printf 'set 1 Text2 again\nsave\nquit\n' >floor.input
    timed floor floor.input "$winproj" "floor/$(basename "$1")"
    floor_wall=$wall floor_cpu=$cpu
    rm -rf floor
}

digest() { # NAME FILE
    local value
    value=$(sha256sum "$2" | cut -c1-16)
    echo "digest $size $1 $value"
    echo "digest $size $1 $value" >>digests
}

dump() { # PLAN NAME: the plan's dump, read by a run of its own
    "$winproj" "$1" --dump </dev/null >"$2.dump"
    digest "$2" "$2.dump"
}

ratio() { echo "scale=1; $1 / $2" | bc; }

rows=()
for size in "${sizes[@]}"; do
    IFS=/ read -r lines assignments exceptions <<<"$size"
    home=$(mktemp -d "${TMPDIR:-/tmp}/locale-bench.XXXXXX")
    export KOVA_HOME="$home"
    "$seedgen" "$source/testdata/demo-erp.json" "$home/seed.json" "$lines" "$assignments" "$exceptions"
    "$setup" >/dev/null
    "$erp" create DEMO --seed "$home/seed.json" --default >/dev/null
    printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null
    cd "$home"
    : >digests
    echo "== $size: $lines budget lines on Foundations, $assignments assignments on Superstructure, 20 calendars of $exceptions exceptions"

    [ -z "${KEEP_BENCH_HOME:-}" ] || cp -r erp erp-before-connect
    timed connect /dev/null "$winproj" --script "$here/connect-cal.script" --transcript connect.transcript \
        --run ConnectProject
    connect_wall=$wall connect_cpu=$cpu
    echo "connect of CAL: ${wall} s (processor ${cpu} s)"
    dump Cal.mpp connect-plan
    digest connect-log Cal.log
    floor Cal.mpp
    cal_floor_wall=$floor_wall cal_floor_cpu=$floor_cpu
    echo "open and save of Cal.mpp: ${floor_wall} s (processor ${floor_cpu} s)"

    timed masterdata /dev/null "$winproj" --script "$here/master-data.script" --transcript masterdata.transcript \
        Cal.mpp --run SynchronizeMasterData
    masterdata_wall=$wall masterdata_cpu=$cpu
    echo "Synchronize Master Data: ${wall} s (processor ${cpu} s)"
    dump Cal.mpp masterdata-plan
    digest masterdata-log Cal.log
    digest masterdata-transcript masterdata.transcript

    timed connect-bridge /dev/null "$winproj" --script "$source/testdata/demo-connect.script" \
        --transcript bridge.transcript --run ConnectProject
    echo "connect of BRIDGE with its budget lines: ${wall} s (processor ${cpu} s)"
    dump Bridge.mpp bridge-plan
    digest bridge-log Bridge.log
    floor Bridge.mpp
    bridge_floor_wall=$floor_wall bridge_floor_cpu=$floor_cpu
    echo "open and save of Bridge.mpp: ${floor_wall} s (processor ${floor_cpu} s)"

    [ -z "${KEEP_BENCH_HOME:-}" ] || cp Bridge.mpp Bridge-connected.mpp
    outline=$(printf 'outline\nquit\n' | "$winproj" Bridge.mpp | sed 's/^winproj> //')
    foundations=$(awk '$2 == "Foundations" {print $1; exit}' <<<"$outline")
    superstructure=$(awk '$2 == "Superstructure" {print $1; exit}' <<<"$outline")
    timed browser /dev/null "$winproj" --script "$here/browser.script" --transcript browser.transcript Bridge.mpp \
        --view "Kova Proj Budget" --select "$foundations" --run BudgetLineDetails
    browser_wall=$wall browser_cpu=$cpu
    echo "browser on Foundations (row $foundations): ${wall} s (processor ${cpu} s)"
    digest browser-transcript browser.transcript

    printf 'select %s\nrun ConvertAssignmentsToTask\ntick chkEquipment\nclick cmdConvert\nOK\nsave\nquit\n' \
        "$superstructure" >convert.input
    timed convert convert.input "$winproj" Bridge.mpp
    convert_wall=$wall convert_cpu=$cpu
    grep -q "Process completed successfully." convert.out || { echo "the conversion did not complete" >&2; status=1; }
    echo "Convert Assignments to Tasks on Superstructure (row $superstructure), saved: ${wall} s (processor ${cpu} s)"
    dump Bridge.mpp convert-plan

    if [ -n "$expect" ]; then
        differ=0 compared=0
        while read -r _ _ name value; do
            before=$(awk -v s="$size" -v n="$name" '$1 == "digest" && $2 == s && $3 == n {print $4}' "$expect")
            [ -n "$before" ] || continue
            compared=$((compared + 1))
            if [ "$before" != "$value" ]; then echo "$size $name: $value here, $before before" >&2; differ=1; fi
        done <digests
        if [ $differ -eq 0 ] && [ $compared -gt 0 ]; then
            echo "$compared digests compared with $expect: the same"
        else
            echo "$compared digests compared with $expect: DIFFERENT" >&2
            status=1
        fi
    fi
    rows+=("| $size | $cal_floor_wall s | $connect_wall s ($(ratio "$connect_wall" "$cal_floor_wall")x) | $masterdata_wall s ($(ratio "$masterdata_wall" "$cal_floor_wall")x) | $bridge_floor_wall s | $browser_wall s ($(ratio "$browser_wall" "$bridge_floor_wall")x) | $convert_wall s ($(ratio "$convert_wall" "$bridge_floor_wall")x) |")
    rows+=("| processor | $cal_floor_cpu s | $connect_cpu s | $masterdata_cpu s | $bridge_floor_cpu s | $browser_cpu s | $convert_cpu s |")
    cd - >/dev/null
    [ -n "${KEEP_BENCH_HOME:-}" ] || rm -rf "$home"
done
echo "| lines / assignments / exceptions | open and save of Cal.mpp | connect of CAL | Synchronize Master Data | open and save of Bridge.mpp | browser | Convert, saved |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
exit $status
