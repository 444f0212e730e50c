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
source "$(dirname "$(realpath "$0")")/../common/process.sh"
source=$(realpath "$2") size=${3:-5000/2000/1000} runs=${4:-9}
IFS=/ read -r lines assignments exceptions <<<"$size"
process_home "$1" convert-process
"$build/bench/locale/locale-seed" "$source/testdata/demo-erp.json" "$home/seed.json" "$lines" "$assignments" "$exceptions"
process_install "$home/seed.json"
"$winproj" --script "$source/testdata/demo-connect.script" --transcript bridge.transcript --run ConnectProject \
    >/dev/null || { tail -n 5 bridge.transcript >&2; exit 1; }
superstructure=$(printf 'outline\nquit\n' | "$winproj" Bridge.mpp | sed 's/^winproj> //' |
    awk '$2 == "Superstructure" {print $1; exit}')
printf 'select %s\nrun ConvertAssignmentsToTask\ntick chkEquipment\nclick cmdConvert\nOK\nsave\nquit\n' \
    "$superstructure" >convert.input
printf 'set 1 Text2 again\nsave\nquit\n' >floor.input
process_keep Bridge
floor() { "$@" "$winproj" Bridge.mpp <floor.input >/dev/null; }
convert() { "$@" "$winproj" Bridge.mpp <convert.input >convert.out; }
check() {
    grep -q "Process completed successfully." convert.out || { echo "the conversion did not complete" >&2; exit 1; }
    "$winproj" Bridge.mpp --dump </dev/null >dump.txt
    echo "digest: plan $(sha256sum <dump.txt | cut -c1-16) ($(grep -c '^  [0-9]* uid' dump.txt) tasks)"
}

process_run "$runs" convert floor convert
process_medians '; processor %.2f s' '$5' ' against %.2f s' '$2'
check
