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
build=$(realpath "$1") elements=${2:-2000} lines=${3:-20000} runs=${4:-9}
setup="$build/tools/kova-setup/kova-setup" erp="$build/tools/kova-erp/kova-erp"
tolvane="$build/setup/tolvane" winproj="$build/tools/winproj/winproj"
home=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$home"' EXIT
export KOVA_HOME="$home"
"$build/bench/plansync/plansync-bench" "$elements" "$lines" --write-seed "$home/seed.json"
"$setup" >/dev/null
"$erp" create DEMO --seed "$home/seed.json" --default >/dev/null
printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null
cd "$home"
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
mkdir -p before
cp Big.mpp before/ && sqlite3 erp/DEMO.db ".backup before/DEMO.db"
restore() { cp before/Big.mpp Big.mpp && rm -f erp/DEMO.db-wal erp/DEMO.db-shm && cp before/DEMO.db erp/DEMO.db; }

if [ -n "${CALLGRIND:-}" ]; then
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
                  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
    restore
    f=$(printf 'save\nquit\n' | count "$winproj" Big.mpp)
    restore
    c=$(count "$winproj" --script sync.script Big.mpp --run SynchronizeBudgetSchedule)
    printf 'instructions: floor %s, command %s, ratio %.2fx\n' "$f" "$c" "$(echo "$c / $f" | bc -l)"
    exit 0
fi

timed() { # prints "wall processor kilobytes" of one run of the command given
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o time.txt "$@" >/dev/null
    end=$(date +%s.%N)
    read -r user system kilobytes < <(tail -n 1 time.txt)
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc) $kilobytes"
}
floor() { printf 'save\nquit\n' | timed "$winproj" Big.mpp; }
synchronise() { timed "$winproj" --script sync.script Big.mpp --run SynchronizeBudgetSchedule; }

printf '| run | floor: wall, processor, peak | the run: wall, processor, peak | ratios |\n|---|---|---|---|\n'
: >pairs.txt
for i in $(seq "$runs"); do
    restore
    read -r fw fp fk < <(floor)
    restore
    read -r cw cp ck < <(synchronise)
    echo "$fw $fp $fk $cw $cp $ck" >>pairs.txt
    printf '| %d | %.2f s, %.2f s, %d MB | %.2f s, %.2f s, %d MB | %.2fx, %.2fx, %.2fx |\n' "$i" "$fw" "$fp" \
        $((fk / 1024)) "$cw" "$cp" $((ck / 1024)) "$(echo "$cw / $fw" | bc -l)" "$(echo "$cp / $fp" | bc -l)" \
        "$(echo "$ck / $fk" | bc -l)"
done
[ "$(sqlite3 erp/DEMO.db "SELECT count(*) FROM budget_line WHERE schedule_link = 3")" -eq "$lines" ] ||
    { echo "the run did not keep the lines linked" >&2; exit 1; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf 'medians: wall ratio %.2fx, processor ratio %.2fx, peak memory ratio %.2fx, peak above the floor %d KB\n' \
    "$(awk '{print $4 / $1}' pairs.txt | median)" "$(awk '{print $5 / $2}' pairs.txt | median)" \
    "$(awk '{print $6 / $3}' pairs.txt | median)" "$(awk '{print $6 - $3}' pairs.txt | median)"
