#!/usr/bin/env bash
# The budget and schedule synchronisation with the ERP owning the quantities, timed as the planner runs
# it: whole `winproj` processes, each against the host's own open and save of the same plan, in turn. A
# machine folder is laid out and installed as the demo's is, with the ERP project of plansync-bench
# (ELEMENTS charge elements, LINES waiting budget lines); a new plan is connected to it through the
# connect dialog (material, labour and sundry as subtasks, the ownership left with the ERP) and
# synchronised once. Then the ERP changes the quantities and cost of every tenth line, and RUNS times:
#   the floor:   winproj Big.mpp, "save" typed at its prompt (the plan opened and saved);
#   the command: winproj Big.mpp --run SynchronizeBudgetSchedule, its dialog answered by a script
#                (structure and budget, net change off): every linked line refreshed from the ERP, the
#                schedule and the lines sent, the plan saved.
# The plan and the ERP are put back before each pair (outside the time), so that every run refreshes
# the same changed lines. Prints each pair's wall time, processor time and peak memory (/usr/bin/time)
# and their ratios, then the medians. With CALLGRIND=1, counts the instructions of one pair instead.
# Usage: budget_process.sh BUILD_DIR [ELEMENTS LINES [RUNS]]      (default 2000 20000 9)
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../common/process.sh"
elements=${2:-2000} lines=${3:-20000} runs=${4:-9}
process_home "$1" budget-process
"$build/bench/plansync/plansync-bench" "$elements" "$lines" --write-seed "$home/seed.json"
process_install "$home/seed.json"
cat >connect.script <<'EOS'
box OK "The Project must be saved first for this operation."
saveas "Big.mpp"
pick frmConnectProject.lstKovaProject "BIG"
pick frmConnectProject.cboPlan "MAIN"
tab frmConnectProject.tsrConnect "Budget"
choose frmConnectProject.optMatSubTask
choose frmConnectProject.optLabSubTask
choose frmConnectProject.optSunSubTask
click frmConnectProject.cmdConnectProject
box No contains "Would you like to view it now?"
click frmSyncOptions.cmdSync
box No contains "Would you like to view it now?"
EOS
"$winproj" --script connect.script --transcript connect.transcript --run ConnectProject \
    --run SynchronizeBudgetSchedule >/dev/null || { tail -n 5 connect.transcript >&2; exit 1; }
cat >sync.script <<'EOS'
click frmSyncOptions.cmdSync
box No contains "Would you like to view it now?"
EOS
"$winproj" Big.mpp --dump </dev/null >dump.txt
grep -q 'OwnershipChBSAndBudgQty.*2' dump.txt && { echo "the plan owns its structure" >&2; exit 1; }
sed -n 's/^tasks \([0-9]*\).*/plan of \1 tasks/p' dump.txt
# The ERP's own change: a tenth of the linked lines get other quantities and cost.
sqlite3 erp/DEMO.db "UPDATE budget_line SET quantity = quantity + 1, required_quantity = required_quantity + 1,
    duration = duration + 1, required_duration = required_duration + 1, cost_amount = cost_amount + 10
    WHERE schedule_link = 3 AND rowid % 10 = 0; SELECT 'lines changed in the ERP: ' || changes();"
process_keep Big
floor() { printf 'save\nquit\n' | "$@" "$winproj" Big.mpp >/dev/null; }
synchronise() { "$@" "$winproj" --script sync.script Big.mpp --run SynchronizeBudgetSchedule >/dev/null; }

process_run "$runs" "the run" floor synchronise
[ "$(sqlite3 erp/DEMO.db "SELECT count(*) FROM budget_line WHERE schedule_link = 3")" -eq "$lines" ] ||
    { echo "the run did not keep the lines linked" >&2; exit 1; }
process_medians ', peak above the floor %d KB' '$6 - $3'
