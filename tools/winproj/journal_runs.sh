#!/usr/bin/env bash
# End to end: runs cut off at every point, as a killed program is, then run again as a user would.
# 1: on the ordinary path (nothing cut off) a line the planner unassigned and a new line of the same
# cost object typed in the budget-line dialog are two lines: the dropped one is unlinked, the new one
# made with its own quantity. 2: the crash points: each command of the table is cut off after each of
# its writes to the ERP (the ERP stand-in's KOVA_ERP_END_AFTER_WRITE) and at its named points (the
# journal's records, before the save: KOVA_CRASH_AT), then run again whole; the ERP's lines, links and
# baselines and the plan's budget lines must then be exactly what one whole run leaves, the plan must
# open, and the journal must be gone. 3: kova-erp's unlink lets a plan file be connected again.
# Usage: journal_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
# A plan opened with a cut run's journal beside it shows a box as it opens: the planner answers it.
export WINPROJ_PROGRAM=$winproj
winproj="$source/tools/winproj/planner-opens.sh"
awk_lines="$source/tools/winproj/budget-lines.awk"

# What must come out the same, whether or not a run was cut off on the way.
state() {
    sqlite3 erp/DEMO.db "select 'line', ce_id, seq_no, cost_type, cost_object, employee, trade_group, quantity,
        required_quantity, net_quantity, duration, required_duration, unit, start_ts, finish_ts, schedule_link,
        external_schedule from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select 'link', project_id, plan_id, ce_id, ownership, external_schedule
        from external_schedule_link order by 2, 3, 4"
    sqlite3 erp/DEMO.db "select 'baseline', baseline_id, status, description from baseline order by baseline_id"
    sqlite3 erp/DEMO.db "select 'element', ce_id, description from charge_element order by ce_id"
    "$winproj" Bridge.mpp --dump >state-dump.txt || fail "the plan does not open: $(tail -n 3 state-dump.txt)"
    awk -f "$awk_lines" state-dump.txt | sort
    grep -E '^  "Kova(Project|ProjectPlan|ConnectionNode|Baseline)" ' state-dump.txt || true # none once disconnected
    # The charge-element tasks with the codes the ERP gave them.
    awk '/^  [0-9]+ uid [0-9]+ level/ {task = $0} /^    Text1 / {print task, $0}' state-dump.txt
}
# The state without the plan's rows and without whether a budget line is a subtask or an assignment.
loose() { grep -v ' uid [0-9]* level ' | awk '$2 == "subtask" || $2 == "assignment" {$2 = ""} {print}' | sort; }
snapshot() { rm -rf "snap-$1"; mkdir "snap-$1"; cp -a erp "snap-$1/"; cp -a Bridge.* "snap-$1/" 2>/dev/null || true; }
restore() {
    rm -rf erp Bridge.*
    cp -a "snap-$1/erp" .
    cp -a "snap-$1"/Bridge.* . 2>/dev/null || true
}

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"

# 1. The ordinary path: SURVEY of Permits (BR12) unassigned, a new SURVEY line of 9 typed, two syncs.
survey_rows() { sqlite3 erp/DEMO.db "select seq_no, required_quantity, schedule_link from budget_line
    where ce_id = 'BR12' and cost_type = 4 and cost_object = 'SURVEY' order by seq_no"; }
"$winproj" Bridge.mpp --dump >connected.txt || fail "the connected plan does not open"
permits=$(awk '/^  [0-9]+ uid [0-9]+ level [0-9]+ .*"Permits"/ && !found {print $1; found = 1}' connected.txt)
[ -n "$permits" ] || fail "the demo plan has no Permits task"
[ "$(survey_rows)" = "2|5.0|3" ] || fail "the demo ERP's SURVEY line of Permits is not line 2 of 5: $(survey_rows)"
printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits" | "$winproj" Bridge.mpp >unassign.txt ||
    fail "the assignment could not be removed: $(cat unassign.txt)"
cp "$source/tools/winproj/testdata/survey-line.script" survey.script
"$winproj" --script survey.script --transcript survey.transcript Bridge.mpp --select "$permits" --run BudgetLineDetails \
    --run SynchronizeBudgetSchedule >/dev/null || fail "the scripted survey line failed: $(tail -n 5 survey.transcript)"
tr -d '\r' <Bridge.log >survey-1.log
"$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule --dump \
    >survey-2.txt || fail "the second synchronisation failed"
if grep -q 'earlier run\|recovered from a run' survey-1.log Bridge.log; then
    fail "a run that followed a saved run recovered something: $(cat survey-1.log)"
fi
[ "$(survey_rows | tr '\n' ' ')" = "2|5.0|1 $(sqlite3 erp/DEMO.db "select max(seq_no) from budget_line where ce_id = 'BR12'")|9.0|3 " ] ||
    fail "the dropped line is not unlinked or the new line does not hold 9: $(survey_rows)"
grep -q 'Text6 "9"' survey-2.txt || fail "the plan lost the typed quantity 9"

# 2. The crash points. Each row: a name, how its start is laid, and the command as winproj runs it.
rows=()
row() { rows+=("$1"); }
prepare_connect() { rm -f Bridge.*; }
# A connect cut off after its Save As left Bridge.mpp: connecting a new plan again replaces that file, Yes
# to the question the Save As asks.
sed '/^saveas "Bridge.mpp"$/a box Yes contains "already exists. Do you want to replace it?"' \
    "$data/demo-connect.script" >connect-again.script
connect_cmd() {
    if [ -e Bridge.mpp ]; then
        "$winproj" --script connect-again.script --run ConnectProject
    else
        "$winproj" --script "$data/demo-connect.script" --run ConnectProject
    fi
}
# A new ERP line of the cost object the planner typed (REBAR under BR21), waiting to come into the plan.
waiting_rebar() {
    sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
        update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2, external_schedule = '';
        insert into budget_line select * from t;"
}
prepare_sync() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for sync"
    "$winproj" Bridge.mpp <"$data/demo-budget-sync-edits1.txt" >/dev/null || fail "the plan could not be edited"
    "$erp" change DEMO "$data/demo-budget-sync-erp1.json" >/dev/null || fail "kova-erp could not change the lines"
    waiting_rebar
}
sync_cmd() { "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
prepare_baseline() { "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for baseline"; }
baseline_cmd() { "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline; }
prepare_dialog() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for dialog"
    printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits" | "$winproj" Bridge.mpp >/dev/null ||
        fail "the assignment could not be removed"
}
twice_dialog() { :; }
dialog_cmd() {
    "$winproj" --script survey.script Bridge.mpp --select "$permits" --run BudgetLineDetails --run SynchronizeBudgetSchedule
}
prepare_convert() { "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for convert"; }
cat >convert.script <<'EOF'
tick frmConvertResAssgn.chkEquipment
tick frmConvertResAssgn.chkSubcontracting
click frmConvertResAssgn.cmdConvert
box OK contains "Process completed successfully."
EOF
cat "$data/demo-budget-sync-netchange.script" >>convert.script
convert_cmd() { "$winproj" --script convert.script Bridge.mpp --select "$superstructure" --run ConvertAssignmentsToTask --run SynchronizeBudgetSchedule; }
prepare_planowns() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for planowns"
    "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule >/dev/null || fail "the structure could not pass to the plan"
    "$winproj" Bridge.mpp <"$data/demo-sync-plan-edits.txt" >/dev/null || fail "the plan could not be edited"
}
sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >plan-owned.script
planowns_cmd() { "$winproj" --script plan-owned.script Bridge.mpp --run SynchronizeBudgetSchedule; }
# The quantities pass to the plan in Connection Details and the synchronisation carries the transfer out,
# both boxes ticked: the concrete of Foundations typed twice in the plan after the ERP raised it, the
# engineering work changed, Jonas Keller put on the foundations' site work, and a new line of reinforcing
# steel typed (12, then 14) while the ERP has a new line of the same cost object waiting (77).
rowof() { awk -v name="$1" '$4 == "level" && index($0, "\"" name "\"") && !found {print $1; found = 1}' connected.txt; }
concrete=$(rowof "Ready-mix concrete C30/37")
superstructure=$(rowof Superstructure)
engineering=$(rowof "Engineering hour")
[ -n "$concrete" ] && [ -n "$superstructure" ] && [ -n "$engineering" ] ||
    fail "the demo plan has no concrete, engineering or Superstructure task"
prepare_planqty() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for planqty"
    "$erp" change DEMO "$data/demo-budget-erp.json" >/dev/null || fail "kova-erp could not raise the concrete"
    # Below the concrete: the trade group's site work, then the site work without a person.
    local steel=$((concrete + 3))
    {
        printf 'set %s Text6 470\nset %s Work 250\nassign %s "EMP.CONS.E200 Jonas Keller"\n' "$concrete" "$engineering" \
            "$((concrete + 2))"
        printf 'add "Reinforcing steel" %s\nindent %s\n' "$steel" "$steel"
        printf 'set %s Text2 1\nset %s Text3 MAT.REBAR\nset %s Text6 12\nset %s Text7 t\nset %s Text8 2\n' \
            "$steel" "$steel" "$steel" "$steel" "$steel"
        printf 'set %s Text6 480\nset %s Text6 14\nsave\nquit\n' "$concrete" "$steel"
    } | "$winproj" Bridge.mpp >planqty-edits.out || fail "the plan could not be edited: $(tail -n 3 planqty-edits.out)"
    waiting_rebar
}
# After a cut where the ERP took the transfer, the next command finishes it before Connection Details
# opens: the dialog shows the plan owning, and the planner only confirms it (no transfer to choose or
# confirm again).
taken() { [ "${transfer_taken:-0}" = 1 ] || { echo "$1"; return; }
    sed '/^pick frmConnectionDetail.cmbOwnership "Transfer to MsP"$/d; /^box OK contains "Continue with Save ?"$/d;
         /^box OK contains "transferred to MsP"$/d; /^# Another cost object for the steel beams/,/^click frmKovabdgview.cmdSave$/d;
         /^box Yes contains "will be lost since the ownership is being set to Microsoft Project."$/d' "$1" >"taken-$(basename "$1")"
    echo "taken-$(basename "$1")"; }
planqty_cmd() {
    "$winproj" --script "$(taken "$data/demo-budget-sync-actual.script")" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule
}
check_planqty() {
    [ "$(sqlite3 erp/DEMO.db "select required_quantity, schedule_link from budget_line where ce_id = 'BR21' and seq_no = 1")" = "480.0|3" ] ||
        fail "planqty: the ERP does not hold the concrete last typed (480)"
    [ "$(sqlite3 erp/DEMO.db "select count(*) from budget_line where ce_id = 'BR21' and employee = 'E200' and schedule_link = 3")" = 1 ] ||
        fail "planqty: the new line of Jonas Keller is not in the ERP once"
    [ "$(sqlite3 erp/DEMO.db "select count(*) from budget_line where ce_id = 'BR21' and cost_object = 'REBAR' and
        required_quantity = 14 and schedule_link = 3")" = 1 ] || fail "planqty: the new steel line is not in the ERP once with 14"
    grep -q 'Foundations .*MAT.CONCRETE  *480 .*BR21_1_1$' planqty-expected.txt || fail "planqty: the plan does not hold 480"
    [ "$(grep -c 'Foundations .*MAT.REBAR  *14 .*Link Exists BR21_1_' planqty-expected.txt)" = 1 ] &&
        [ "$(grep -c 'Foundations .*MAT.REBAR  *77 .*Link Exists BR21_1_9$' planqty-expected.txt)" = 1 ] ||
        fail "planqty: the plan does not hold the typed steel line (14) and the ERP's (77) once each"
}
# The browser in the view "Kova Proj Budget" on Superstructure, the plan owning the quantities: three
# quantities typed and saved, then a synchronisation.
cat >browser.script <<'EOF'
type frmKovabdgview.txtBudgetQuantity "90"
click frmKovabdgview.cmdSave
click frmKovabdgview.BottomBL
type frmKovabdgview.txtBudgetQuantity "2"
click frmKovabdgview.cmdSave
click frmKovabdgview.PreviousBL
type frmKovabdgview.txtBudgetQuantity "3"
click frmKovabdgview.cmdSave
click frmKovabdgview.cmdclose
click frmSyncOptions.cmdSync
box No contains "Would you like to view it now?"
EOF
prepare_browser() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for browser"
    "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule >/dev/null || fail "the quantities could not pass to the plan"
}
browser_cmd() {
    "$winproj" --script browser.script Bridge.mpp --view "Kova Proj Budget" --select "$superstructure" \
        --run BudgetLineDetails --run SynchronizeBudgetSchedule
}
check_browser() {
    [ "$(sqlite3 erp/DEMO.db "select group_concat(seq_no || '=' || required_quantity, ' ') from (select seq_no,
        required_quantity from budget_line where ce_id = 'BR22' and seq_no in (1, 4, 5) order by seq_no)")" = \
        "1=90.0 4=3.0 5=2.0" ] || fail "browser: the ERP does not hold the quantities typed in the browser"
}
# The demo's browser steps in one run: with the ERP owning, the barge becomes the excavator and is saved;
# the quantities pass to the plan in Connection Details; two quantities typed and saved; a synchronisation.
cat "$source/tools/winproj/testdata/budget-browser.script" "$source/tools/winproj/testdata/budget-browser-sync.script" \
    >browser-demo.script
prepare_browserdemo() { "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for browserdemo"; }
browserdemo_cmd() {
    "$winproj" --script "$(taken browser-demo.script)" Bridge.mpp --view "Kova Proj Budget" --select "$superstructure" \
        --run BudgetLineDetails --run ConnectionDetails --view "Kova Proj Budget" --select "$superstructure" \
        --run BudgetLineDetails --select "$((superstructure + 1))" --run BudgetLineDetails --run SynchronizeBudgetSchedule
}
# Once the plan owns, a linked line's cost object is not changed in the browser: after a cut where the
# ERP took the transfer, the planner cannot make the barge the excavator again, and the run is measured
# against a whole run without that edit.
expected_taken_browserdemo() {
    sed '/^# The pontoon barge/,/^click frmKovabdgview.cmdSave$/d' browser-demo.script >browser-demo-kept.script
    "$winproj" --script browser-demo-kept.script Bridge.mpp --view "Kova Proj Budget" --select "$superstructure" \
        --run BudgetLineDetails --run ConnectionDetails --view "Kova Proj Budget" --select "$superstructure" \
        --run BudgetLineDetails --select "$((superstructure + 1))" --run BudgetLineDetails --run SynchronizeBudgetSchedule
}
check_browserdemo() {
    [ "$(sqlite3 erp/DEMO.db "select group_concat(seq_no || '=' || cost_object || ' ' || required_quantity, ', ') from (select
        seq_no, cost_object, required_quantity from budget_line where ce_id = 'BR22' and seq_no in (1, 3, 5) order by seq_no)")" = \
        "1=STEELBM 90.0, 3=EXCAV 0.0, 5=LOADTEST 2.0" ] || fail "browserdemo: the ERP does not hold what was saved in the browser"
}
cp "$source/tools/winproj/testdata/disconnect.script" disconnect.script
prepare_disconnect() {
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "connect for disconnect"
}
disconnect_cmd() { "$winproj" --script disconnect.script Bridge.mpp --run DisconnectProject; }
row connect
row sync
row disconnect
row planowns
row planqty
row dialog
row browser
row browserdemo
row convert
row baseline
# JOURNAL_ROWS="dialog browser" runs only those rows (while working on them; the named points are then
# not all reached).
[ -z "${JOURNAL_ROWS:-}" ] || read -ra rows <<<"$JOURNAL_ROWS"

# Each named point must be reached by some row: a record left out of a command is caught.
named_points=(before-save journal:create-line journal:created-line journal:read-line journal:connect journal:connected
              journal:save-baseline journal:saved-baseline journal:send-structure journal:new-element journal:element-code journal:structure-sent
              journal:ownership journal:ownership-set journal:disconnect journal:disconnected)
reached=" "
cut_points=0
for name in "${rows[@]}"; do
    # The start of the row, and what one whole run leaves.
    rm -rf erp Bridge.*
    "$erp" create DEMO --seed "$data/demo-erp.json" --default >/dev/null
    "prepare_$name"
    snapshot "$name"
    "${name}_cmd" >"$name-whole.out" 2>&1 || fail "$name: the whole run failed: $(tail -n 5 "$name-whole.out")"
    state >"$name-expected.txt"
    [ ! -e Bridge.jnl ] || fail "$name: a whole run left its journal"
    if declare -F "check_$name" >/dev/null; then "check_$name"; fi
    points=("${named_points[@]}")
    for k in $(seq 1 200); do points+=("write:$k"); done
    row_points=$cut_points
    for point in "${points[@]}"; do
        restore "$name"
        transfer_taken=0
        set +e
        if [ "${point%%:*}" = write ]; then
            KOVA_ERP_END_AFTER_WRITE=${point#write:} "${name}_cmd" >"$name-cut.out" 2>&1
        else
            KOVA_CRASH_AT=$point "${name}_cmd" >"$name-cut.out" 2>&1
        fi
        rc=$?
        set -e
        if [ "$rc" = 0 ]; then
            # The command ran whole: the point is not on its way (past its last write, a kind it does not record).
            [ "${point%%:*}" = write ] && break
            continue
        fi
        [ "$rc" = 137 ] || fail "$name at $point: the run failed instead of being cut off: $(tail -n 5 "$name-cut.out")"
        cut_points=$((cut_points + 1))
        reached+="$point "
        transfer_taken=0
        # The ERP took the transfer the cut run asked for: the next command's frame finishes it.
        [ -s Bridge.jnl ] && grep -q '^ownership' Bridge.jnl &&
            [ "$(sqlite3 erp/DEMO.db "select group_concat(ownership) from external_schedule_link")" = 2 ] && transfer_taken=1
        # A connect Kova took is completed by the connect asked again, as every other command is finished.
        "${name}_cmd" >"$name-again.out" 2>&1 ||
            fail "$name cut off at $point, then run again: it failed: $(tail -n 5 "$name-again.out")"
        state >"$name-got.txt"
        expected="$name-expected.txt"
        if [ "$transfer_taken" = 1 ] && declare -F "expected_taken_$name" >/dev/null; then
            cp -a Bridge.jnl got.jnl 2>/dev/null || rm -f got.jnl
            restore "$name"
            "expected_taken_$name" >/dev/null 2>&1 || fail "$name: the whole run without the edit the plan cannot make again failed"
            expected="$name-expected-taken.txt"
            state >"$expected"
            rm -f Bridge.jnl
            [ ! -e got.jnl ] || mv got.jnl Bridge.jnl
        fi
        transfer_taken=0
        if ! diff -u "$expected" "$name-got.txt" >"$name-$point.diff" && declare -F "twice_$name" >/dev/null; then
            # The planner types again what the cut run's unsaved plan lost; the line the cut run made in
            # the ERP is not taken for it. Measured as the uncut run and the same command again: the same
            # lines on both sides, a line of the ERP brought in where the planner had typed it.
            loose <"$name-got.txt" >"$name-got-loose.txt"
            cp -a Bridge.jnl got.jnl 2>/dev/null || rm -f got.jnl
            restore "$name"
            { "${name}_cmd" && "${name}_cmd"; } >/dev/null 2>&1 || fail "$name: the whole run made twice failed"
            state | loose >"$name-expected-twice.txt"
            rm -f Bridge.jnl
            [ ! -e got.jnl ] || mv got.jnl Bridge.jnl
            diff -u "$name-expected-twice.txt" "$name-got-loose.txt" >"$name-$point.diff"
        fi
        [ -s "$name-$point.diff" ] &&
            fail "$name cut off at $point, then run again, differs from a whole run: $(cat "$name-$point.diff")"
        [ ! -e Bridge.jnl ] || fail "$name after $point: the journal is still there after the plan was saved"
    done
    echo "$name: cut off at $((cut_points - row_points)) points, each finished by the next run"
done
[ "$cut_points" -gt 20 ] || fail "only $cut_points crash points were reached"
for point in "${named_points[@]}"; do
    [[ "$reached" == *" $point "* ]] || fail "the cut point $point is reached by no row"
done

# 2b. SIGINT, SIGTERM and SIGHUP sent from outside while a command writes to the ERP: the command is cut
# off where it stands, as a kill cuts it. winproj exits with 128 + the signal, says so, removes the plan's
# lock mark, leaves the plan's file as it was saved and the command's journal; the next run then leaves
# what one whole run leaves. The run stops itself at the point (KOVA_CRASH_AT=stop:POINT) and the signal
# comes from here while it is stopped.
stopped_in() { # PID: that process, or its child, once stopped
    local p
    for _ in $(seq 3000); do
        for p in "$1" $(cat /proc/"$1"/task/*/children 2>/dev/null); do
            [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" = T ] && { echo "$p"; return 0; }
        done
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}
signalled=0
for sig in INT TERM HUP; do
    for case in "sync journal:created-line" "baseline journal:saved-baseline" "connect journal:connected" \
        "planowns journal:new-element" "dialog journal:create-line"; do
        name=${case%% *} point=${case#* }
        restore "$name"
        cp -a Bridge.mpp saved.mpp 2>/dev/null || rm -f saved.mpp
        KOVA_CRASH_AT=stop:$point "${name}_cmd" >"$name-$sig.out" 2>&1 &
        run=$!
        stopped=$(stopped_in "$run") || fail "$name did not stop at $point: $(tail -n 5 "$name-$sig.out")"
        kill "-$sig" "$stopped"
        kill -CONT "$stopped"
        rc=0
        wait "$run" || rc=$?
        [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$name, SIG$sig at $point: winproj exited $rc: $(tail -n 5 "$name-$sig.out")"
        holds "ended by SIG$sig while a macro ran: the command was cut off" "$name-$sig.out" ||
            fail "$name, SIG$sig at $point: winproj did not say the command was cut off: $(tail -n 5 "$name-$sig.out")"
        [ ! -e .Bridge.mpp.lock ] || fail "$name, SIG$sig at $point: the plan's lock mark stayed"
        [ -s Bridge.jnl ] || fail "$name, SIG$sig at $point: the command's journal is gone"
        if [ -e saved.mpp ]; then
            cmp -s saved.mpp Bridge.mpp || fail "$name, SIG$sig at $point: the plan's file is not as it was saved"
        fi
        "${name}_cmd" >"$name-again.out" 2>&1 ||
            fail "$name cut off by SIG$sig at $point, then run again: it failed: $(tail -n 5 "$name-again.out")"
        state >"$name-got.txt"
        diff -u "$name-expected.txt" "$name-got.txt" >"$name-$sig.diff" ||
            fail "$name cut off by SIG$sig at $point, then run again, differs from a whole run: $(cat "$name-$sig.diff")"
        [ ! -e Bridge.jnl ] || fail "$name after SIG$sig at $point: the journal is still there after the plan was saved"
        signalled=$((signalled + 1))
    done
done
echo "signals: $signalled commands cut off by a signal, each finished by the next run"

# 3. A connect cut off after its link, and no plan to finish it: kova-erp unlinks the plan file.
rm -rf erp Bridge.*
"$erp" create DEMO --seed "$data/demo-erp.json" --default >/dev/null
set +e
KOVA_CRASH_AT=journal:connected connect_cmd >/dev/null 2>&1
set -e
rm -f Bridge.jnl
[ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = 1 ] || fail "the cut-off connect made no link"
"$erp" unlink DEMO BRIDGE MAIN Bridge.mpp >unlink.txt || fail "kova-erp could not unlink: $(cat unlink.txt)"
grep -q '^Removed 1 External Schedule link(s) of Bridge.mpp to plan MAIN of project BRIDGE' unlink.txt ||
    fail "kova-erp did not say what it removed: $(cat unlink.txt)"
[ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = 0 ] || fail "the link is still there"
[ "$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 3")" = 0 ] || fail "lines are still linked"
connect_cmd >/dev/null 2>&1 || fail "the plan could not be connected again after kova-erp unlinked it"
# 4. kill -9 from outside, on a plan large enough that its save takes a while, once the ERP has done its
# part: the plan still opens, and the next run holds the ERP's line and baseline once.
seedgen="$(dirname "$WINPROJ_PROGRAM")/../../bench/connect/connect-seed"
[ -x "$seedgen" ] || fail "no seed generator at $seedgen"
rm -rf erp Bridge.*
"$seedgen" "$data/demo-erp.json" big-seed.json --elements 3000 --resources 200
"$erp" create DEMO --seed big-seed.json --default >/dev/null
connect_cmd >/dev/null 2>&1 || fail "the large plan could not be connected"
# A new ERP line waiting under a work package of the connected structure (the generated elements "C...").
leaf=$(sqlite3 erp/DEMO.db "select ce_id from charge_element c where project_id = 'BRIDGE' and ce_type = 4 and
    ce_id like 'C%' and not exists (select 1 from charge_element d where d.parent_ce_id = c.ce_id)
    order by ce_id limit 1")
sub=$(sqlite3 erp/DEMO.db "select code from cost_object where kind = 'SUB' and project_id = '' order by code limit 1")
[ -n "$leaf" ] && [ -n "$sub" ] || fail "the large seed has no work package or no subcontracting"
sqlite3 erp/DEMO.db "insert into budget_line (project_id, plan_id, ce_id, cost_type, seq_no, cost_object, quantity,
    required_quantity, start_ts, finish_ts, schedule_link) values ('BRIDGE', 'MAIN', '$leaf', 4, 1, '$sub', 3, 3,
    '20240401080000', '20240412170000', 2)"
kill_when() { # CONDITION_SQL PROGRAM ARGUMENTS... (the program itself, so that the kill reaches it)
    local condition=$1
    shift
    "$@" >/dev/null 2>&1 &
    local run=$!
    for _ in $(seq 2000); do
        [ "$(sqlite3 erp/DEMO.db "$condition" 2>/dev/null)" = 1 ] && break
        sleep 0.01
    done
    kill -9 "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
}
kill_when "select schedule_link = 3 from budget_line where ce_id = '$leaf' and seq_no = 1" \
    "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule
"$winproj" Bridge.mpp --dump >killed-sync.txt || fail "the plan killed during its synchronisation does not open"
sync_cut=$(grep -q "Text20 \"${leaf}_4_1\"" killed-sync.txt && echo "after its save" || echo "before its save")
sync_cmd >/dev/null 2>&1 || fail "the synchronisation after the killed one failed"
"$winproj" Bridge.mpp --dump >after-kill.txt || fail "the plan does not open after the killed synchronisation"
[ "$(grep -c "Text20 \"${leaf}_4_1\"" after-kill.txt)" = 1 ] || fail "the plan does not hold the ERP's line once"
[ "$(sqlite3 erp/DEMO.db "select schedule_link from budget_line where ce_id = '$leaf' and seq_no = 1")" = 3 ] ||
    fail "the ERP's line is not linked to the plan"
[ ! -e Bridge.jnl ] || fail "the journal is still there after the synchronisation saved the plan"
baselines() { sqlite3 erp/DEMO.db "select count(*) from baseline where description = 'Demo baseline'"; }
kill_when "select count(*) = 1 from baseline where description = 'Demo baseline'" \
    "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline
[ "$(baselines)" = 1 ] || fail "the killed Save Baseline made no ERP baseline"
made=$(sqlite3 erp/DEMO.db "select baseline_id from baseline where description = 'Demo baseline'")
"$winproj" Bridge.mpp --dump >killed-baseline.txt || fail "the plan killed during Save Baseline does not open"
baseline_cut=$(grep -q "^  \"KovaBaseline\" .* $made\$" killed-baseline.txt && echo "after its save" || echo "before its save")
printf 'click frmSaveBaseline.cmdCancel\nbox No contains "Would you like to view it now?"\n' >cancel.script
"$winproj" --script cancel.script Bridge.mpp --run SaveBaseline --dump >after-baseline.txt ||
    fail "Save Baseline after the killed one failed"
grep -q "^  \"KovaBaseline\" .* $made\$" after-baseline.txt || fail "the plan does not record the ERP's baseline $made"
# Killed before the save, the plan learns the baseline from the journal; after it, it had it already.
if [ "$baseline_cut" = "before its save" ] &&
    ! grep -q "Kova baseline $made \"Demo baseline\" recovered from a run of this plan that was not saved" Bridge.log; then
    fail "the log does not say the baseline was recovered: $(cat Bridge.log)"
fi
[ "$(baselines)" = 1 ] || fail "the baseline was made twice"
echo "killed: the synchronisation $sync_cut, Save Baseline $baseline_cut"

echo "journal runs passed ($cut_points crash points)"
