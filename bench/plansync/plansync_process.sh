#!/usr/bin/env bash
# The plan-owned synchronisation with nothing to do, timed as the planner runs it: whole `winproj`
# processes, each against the host's own open and save of the same plan, in turn. A machine folder is
# laid out and installed as the demo's is, with the ERP project of plansync-bench (ELEMENTS charge
# elements, LINES waiting budget lines); the plan is connected through the connect dialog (material,
# labour and sundry as subtasks) and its ownership passed to the plan in Connection Details. Then, RUNS
# times each:
#   the floor:   winproj Big.mpp, "save" typed at its prompt (the plan opened and saved);
#   the command: winproj Big.mpp --run SynchronizeBudgetSchedule, its dialog answered by a script
#                (structure and budget, net change off), which ends with the plan's save.
# Prints each pair's wall time, processor time and peak memory (the process's largest resident size,
# from /usr/bin/time) and their ratios, then the medians.
# Usage: plansync_process.sh BUILD_DIR [ELEMENTS LINES [RUNS]]      (default 2000 20000 5)
set -euo pipefail
build=$(realpath "$1") elements=${2:-2000} lines=${3:-20000} runs=${4:-5}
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
cat >connect.script <<'EOF'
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
pick frmConnectionDetail.cmbOwnership "Transfer to MsP"
click frmConnectionDetail.cmdOK
box OK contains "transferred to MsP"
click frmSyncOptions.cmdSync
box Yes contains "will be lost since the ownership is being set to Microsoft Project."
box No contains "Would you like to view it now?"
EOF
# The change of ownership is saved with the plan by the first synchronisation, which sends the structure
# and the lines as the plan now owns them; the later ones find nothing to do.
"$winproj" --script connect.script --transcript connect.transcript --run ConnectProject --run ConnectionDetails \
    --run SynchronizeBudgetSchedule >/dev/null || { tail -n 5 connect.transcript >&2; exit 1; }
cat >sync.script <<'EOF'
click frmSyncOptions.cmdSync
box No contains "Would you like to view it now?"
EOF
"$winproj" Big.mpp --dump </dev/null >dump.txt
grep -q 'OwnershipChBSAndBudgQty.*2' dump.txt || { echo "the plan does not own its structure" >&2; exit 1; }
sed -n 's/^tasks \([0-9]*\).*/plan of \1 tasks/p' dump.txt

timed() { # prints "wall processor kilobytes" of one run of the command given
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o time.txt "$@" >/dev/null
    end=$(date +%s.%N)
    read -r user system kilobytes < <(tail -n 1 time.txt)
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc) $kilobytes"
}
floor() { printf 'save\nquit\n' | timed "$winproj" Big.mpp; }
command() { timed "$winproj" --script sync.script Big.mpp --run SynchronizeBudgetSchedule; }

printf '| run | floor: wall, processor, peak | nothing to do: wall, processor, peak | ratios |\n|---|---|---|---|\n'
: >pairs.txt
for i in $(seq "$runs"); do
    read -r fw fp fk < <(floor)
    read -r cw cp ck < <(command)
    echo "$fw $fp $fk $cw $cp $ck" >>pairs.txt
    printf '| %d | %.2f s, %.2f s, %d MB | %.2f s, %.2f s, %d MB | %.2fx, %.2fx, %.2fx |\n' "$i" "$fw" "$fp" \
        $((fk / 1024)) "$cw" "$cp" $((ck / 1024)) "$(echo "$cw / $fw" | bc -l)" "$(echo "$cp / $fp" | bc -l)" \
        "$(echo "$ck / $fk" | bc -l)"
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf 'medians: wall ratio %.2fx, processor ratio %.2fx, peak memory ratio %.2fx\n' \
    "$(awk '{print $4 / $1}' pairs.txt | median)" "$(awk '{print $5 / $2}' pairs.txt | median)" \
    "$(awk '{print $6 / $3}' pairs.txt | median)"
