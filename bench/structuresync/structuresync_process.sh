#!/usr/bin/env bash
# The charge-structure synchronisation timed as the planner runs it: whole `winproj` processes, each
# against the host's own open and save of the same plan, in turn. A machine folder is laid out and
# installed as the demo's is, with the ERP plan of structuresync-bench (ELEMENTS elements); a new plan
# is connected to it through the connect dialog, then CHANGED changes are made in the ERP (removed,
# moved to another cost account, added, re-dated, as the bench makes them) and the plan and the ERP
# kept aside. Then, RUNS times, both put back before each pair (outside the time):
#   the floor:   winproj Large.mpp, "save" typed at its prompt (the plan opened and saved);
#   the command: winproj Large.mpp --run SynchronizeBudgetSchedule, its dialog answered by a script
#                (the structure only, net change off, the log not shown), which ends with the save.
# Prints each pair's wall time, processor time and peak memory and their ratios, then the medians and
# the digests of the plan's dump, its log and the ERP's charge elements after the last run. With
# CALLGRIND=1 it runs one pair under `valgrind --tool=callgrind` instead and prints their instructions
# (callgrind.out.floor and callgrind.out.command are left in the folder, kept with KEEP=1).
# Usage: structuresync_process.sh BUILD_DIR [ELEMENTS [CHANGED [RUNS]]]      (default 20000 2000 9)
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../common/process.sh"
elements=${2:-20000} changed=${3:-$((${2:-20000} / 10))} runs=${4:-9}
process_home "$1" structuresync-process
"$build/bench/structuresync/structuresync-bench" "$elements" "$changed" --write "$home"
process_install "$home/seed.json"
cat >connect.script <<'EOF'
box OK "The Project must be saved first for this operation."
saveas "Large.mpp"
pick frmConnectProject.lstKovaProject "LARGE"
pick frmConnectProject.cboPlan "MAIN"
click frmConnectProject.cmdConnectProject
box No contains "Would you like to view it now?"
EOF
"$winproj" --script connect.script --transcript connect.transcript --run ConnectProject >/dev/null ||
    { tail -n 5 connect.transcript >&2; exit 1; }
"$erp" change DEMO changes-0.json >/dev/null
cat >sync.script <<'EOF'
untick frmSyncOptions.chkSynBudgetSchedule
click frmSyncOptions.cmdSync
box No contains "Would you like to view it now?"
EOF
process_keep Large
floor() { printf 'save\nquit\n' | "$@" "$winproj" Large.mpp >/dev/null; }
synchronise() {
    "$@" "$winproj" --script sync.script --transcript sync.transcript Large.mpp --run SynchronizeBudgetSchedule \
        </dev/null >/dev/null
}
outputs() {
    "$winproj" Large.mpp --dump </dev/null >dump.txt
    sqlite3 erp/DEMO.db "select * from charge_element order by 1, 2, 3" >erp.txt
    echo "digests: plan $(sha256sum <dump.txt | cut -c1-16) log $(tr -d '\r' <Large.log | grep -v '^[0-9/]* [0-9:]*' | sha256sum | cut -c1-16) erp $(sha256sum <erp.txt | cut -c1-16)"
}

process_run "$runs" synchronised floor synchronise
process_medians '; processor %.2f s' '$5' ' against %.2f s' '$2'
outputs
