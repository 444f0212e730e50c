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
build=$(realpath "$1") elements=${2:-20000} changed=${3:-$((${2:-20000} / 10))} runs=${4:-9}
setup="$build/tools/kova-setup/kova-setup" erp="$build/tools/kova-erp/kova-erp"
tolvane="$build/setup/tolvane" winproj="$build/tools/winproj/winproj"
home=$(mktemp -d "${TMPDIR:-/tmp}/structuresync-process.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$home"' EXIT
export KOVA_HOME="$home"
"$build/bench/structuresync/structuresync-bench" "$elements" "$changed" --write "$home"
"$setup" >/dev/null
"$erp" create DEMO --seed "$home/seed.json" --default >/dev/null
printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null
cd "$home"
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
mkdir -p before
cp Large.mpp before/ && sqlite3 erp/DEMO.db ".backup before/DEMO.db"
[ ! -f Large.log ] || cp Large.log before/
restore() {
    cp before/Large.mpp Large.mpp && rm -f erp/DEMO.db-wal erp/DEMO.db-shm && cp before/DEMO.db erp/DEMO.db
    rm -f Large.log Large.jnl
    [ ! -f before/Large.log ] || cp before/Large.log Large.log
}
timed() { # prints "wall processor kilobytes" of one run of the command given
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o time.txt "$@" >/dev/null
    end=$(date +%s.%N)
    read -r user system kilobytes < <(tail -n 1 time.txt)
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc) $kilobytes"
}
floor() { printf 'save\nquit\n' | "$@" "$winproj" Large.mpp; }
synchronise() { "$@" "$winproj" --script sync.script --transcript sync.transcript Large.mpp --run SynchronizeBudgetSchedule </dev/null; }
outputs() {
    "$winproj" Large.mpp --dump </dev/null >dump.txt
    sqlite3 erp/DEMO.db "select * from charge_element order by 1, 2, 3" >erp.txt
    echo "digests: plan $(sha256sum <dump.txt | cut -c1-16) log $(tr -d '\r' <Large.log | grep -v '^[0-9/]* [0-9:]*' | sha256sum | cut -c1-16) erp $(sha256sum <erp.txt | cut -c1-16)"
}

if [ -n "${CALLGRIND:-}" ]; then
    count() { valgrind --tool=callgrind --callgrind-out-file="$1" "${@:2}" 2>&1 | sed -n 's/.*Collected : //p'; }
    restore
    echo "floor instructions: $(printf 'save\nquit\n' | count callgrind.out.floor "$winproj" Large.mpp)"
    restore
    echo "command instructions: $(count callgrind.out.command "$winproj" --script sync.script Large.mpp \
        --run SynchronizeBudgetSchedule </dev/null)"
    outputs
    exit 0
fi

printf '| run | floor: wall, processor, peak | synchronised: wall, processor, peak | ratios |\n|---|---|---|---|\n'
: >pairs.txt
for i in $(seq "$runs"); do
    restore
    read -r fw fp fk < <(floor timed)
    restore
    read -r cw cp ck < <(synchronise timed)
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
outputs
