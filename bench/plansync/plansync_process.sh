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
# With NEW, the plan first gets NEW material lines typed at the prompt (subtasks of the work packages,
# waiting to be created, as the budget-line dialog leaves them) and is saved; each run of the command
# then starts from that plan and ERP, put back before it (outside the time), and creates the NEW lines;
# the floor is taken of the plan before and of the plan the command leaves (its plan's floor).
# Prints each pair's wall time, processor time and peak memory (the process's largest resident size,
# from /usr/bin/time) and their ratios, then the medians. With CALLGRIND=1, counts the instructions of one
# pair instead (valgrind --tool=callgrind).
# Usage: plansync_process.sh BUILD_DIR [ELEMENTS LINES [RUNS [NEW]]]      (default 2000 20000 5 0)
set -euo pipefail
build=$(realpath "$1") elements=${2:-2000} lines=${3:-20000} runs=${4:-5} new=${5:-0}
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

if [ "$new" -gt 0 ]; then
    # From the last work package up, so that the rows above keep their numbers: each new line goes
    # right below its package, above its first line, and so takes that line's outline level.
    awk -v new="$new" '
        /^  [0-9]+ uid [0-9]+ level [0-9]+ / { id = $1 }
        /^    Text1 "W/ { packages[++n] = id }
        END {
            for (i = 0; i < new; ++i) count[i % n + 1]++
            for (p = n; p >= 1; --p)
                for (k = 0; k < count[p]; ++k) {
                    at = packages[p] + 1
                    printf "add NewLine_%d_%d %d\nset %d Text2 1\n", p, k, at, at
                    printf "set %d Text3 %s\nset %d Text6 %d\nset %d Text7 %s\nset %d Text8 2\n", at,
                           k % 2 ? "MAT.REBAR" : "MAT.CONCRETE", at, 1 + k % 9, at, k % 2 ? "t" : "m3", at
                }
            print "save"; print "quit"
        }' dump.txt >new-lines.txt
    "$winproj" Big.mpp <new-lines.txt >new-lines.out
    [ "$(grep -c 'Added task' new-lines.out)" -eq "$new" ] || { echo "the new lines were not all added" >&2; exit 1; }
    mkdir -p before
    cp Big.mpp before/ && sqlite3 erp/DEMO.db ".backup before/DEMO.db"
fi
restore() {
    [ "$new" -gt 0 ] || return 0
    cp before/Big.mpp Big.mpp && rm -f erp/DEMO.db-wal erp/DEMO.db-shm && cp before/DEMO.db erp/DEMO.db
}

if [ -n "${CALLGRIND:-}" ]; then
    # The instructions of one pair instead: the floor of the plan before (and, with NEW, of the plan the
    # command leaves) and the command. CALLGRIND_OUT names a file to keep the command's profile in.
    count() { local out=$1; shift
              valgrind --tool=callgrind --callgrind-out-file="$out" "$@" 2>&1 >/dev/null |
                  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
    restore
    f=$(printf 'save\nquit\n' | count /dev/null "$winproj" Big.mpp)
    restore
    c=$(count "${CALLGRIND_OUT:-/dev/null}" "$winproj" --script sync.script Big.mpp --run SynchronizeBudgetSchedule)
    printf 'instructions: floor %s, command %s, ratio %.2fx\n' "$f" "$c" "$(echo "$c / $f" | bc -l)"
    if [ "$new" -gt 0 ]; then
        o=$(printf 'save\nquit\n' | count /dev/null "$winproj" Big.mpp)
        printf 'instructions: its plan'"'"'s floor %s, ratio %.2fx\n' "$o" "$(echo "$c / $o" | bc -l)"
    fi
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

what="nothing to do"
[ "$new" -gt 0 ] && what="$new new lines"
printf '| run | floor: wall, processor, peak | %s: wall, processor, peak | ratios |\n|---|---|---|---|\n' "$what"
: >pairs.txt
for i in $(seq "$runs"); do
    restore
    read -r fw fp fk < <(floor)
    read -r cw cp ck < <(synchronise)
    echo "$fw $fp $fk $cw $cp $ck" >>pairs.txt
    printf '| %d | %.2f s, %.2f s, %d MB | %.2f s, %.2f s, %d MB | %.2fx, %.2fx, %.2fx |\n' "$i" "$fw" "$fp" \
        $((fk / 1024)) "$cw" "$cp" $((ck / 1024)) "$(echo "$cw / $fw" | bc -l)" "$(echo "$cp / $fp" | bc -l)" \
        "$(echo "$ck / $fk" | bc -l)"
    if [ "$new" -gt 0 ]; then
        [ "$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 3")" -eq \
            $((lines + new)) ] || { echo "the run did not create the $new lines" >&2; exit 1; }
        read -r ow op ok < <(floor)
        echo "$ow $op $ok" >>own.txt
        printf '|   | its plan'"'"'s floor: %.2f s, %.2f s, %d MB | | %.2fx, %.2fx, %.2fx |\n' "$ow" "$op" \
            $((ok / 1024)) "$(echo "$cw / $ow" | bc -l)" "$(echo "$cp / $op" | bc -l)" "$(echo "$ck / $ok" | bc -l)"
    fi
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf 'medians: wall ratio %.2fx, processor ratio %.2fx, peak memory ratio %.2fx\n' \
    "$(awk '{print $4 / $1}' pairs.txt | median)" "$(awk '{print $5 / $2}' pairs.txt | median)" \
    "$(awk '{print $6 / $3}' pairs.txt | median)"
