#!/usr/bin/env bash
# End to end: a cut-off run is finished only where the plan and the ERP still show what its journal
# recorded. 1: a connect the ERP refused (a plan of the same file name in another folder, while the
# first is connected) leaves nothing to undo: the next connect of that plan touches neither the other
# plan's link nor its lines. 2: a connect cut off after Kova took it, before or after its answer, is
# completed by the plan's opening, as one whole connect (the connect asked again is then refused). 3: another plan's journal, or one whose records name another plan file or project, is
# refused whole and nothing is sent. 4: the ownership passed to the plan in Connection Details and the
# synchronisation cut off after the ERP took it: the next plain synchronisation finishes the transfer
# and ends as one whole run does. 5: Save Baseline cut off after the ERP made the baseline, finished by a
# synchronisation: the plan records it, and the same Save Baseline asked again makes no second
# baseline, while a second Save Baseline in the process that finished the cut-off run makes one; two
# cut-off Save Baselines finished one after the other leave the mark of the later one; a
# description outside the side files' code page is found again after a cut-off too.
# Usage: journal_identity_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
awk_lines="$source/tools/winproj/budget-lines.awk"

erp_rows() {
    sqlite3 erp/DEMO.db "select 'line', ce_id, seq_no, cost_type, cost_object, employee, trade_group, quantity,
        required_quantity, start_ts, finish_ts, schedule_link, external_schedule from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select 'link', project_id, plan_id, ce_id, ownership, external_schedule
        from external_schedule_link order by 2, 3, 4"
    sqlite3 erp/DEMO.db "select 'baseline', baseline_id, status, description from baseline order by baseline_id"
    sqlite3 erp/DEMO.db "select 'element', ce_id, parent_ce_id, description from charge_element order by ce_id"
}
# The ERP and the plan's lines, codes and connection, as one whole run leaves them.
state() {
    erp_rows
    "$winproj" Bridge.mpp --dump >state-dump.txt || fail "the plan does not open: $(tail -n 3 state-dump.txt)"
    awk -f "$awk_lines" state-dump.txt | sort
    grep -E '^  "(Kova(Project|ProjectPlan|ConnectionNode|Baseline)|OwnershipChBSAndBudgQty)" ' state-dump.txt
    awk '/^  [0-9]+ uid [0-9]+ level/ {task = $0} /^    Text1 / {print task, $0}' state-dump.txt
}
fresh() { rm -rf erp Bridge.* Office.* B; "$erp" create DEMO --seed "$data/demo-erp.json" --default >/dev/null; }
# A new plan connected where Bridge.mpp is already replaces that file: Yes to the question Save As asks.
sed '/^saveas "Bridge.mpp"$/a box Yes contains "already exists. Do you want to replace it?"' \
    "$data/demo-connect.script" >connect-again.script
connect() {
    local script="$data/demo-connect.script"
    [ ! -e Bridge.mpp ] || script=connect-again.script
    "$winproj" --script "$script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
}
log() { tr -d '\r' <"${1:-Bridge.log}"; }
cut() { # POINT COMMAND... (the command must be cut off there)
    local point=$1 rc=0
    shift
    if [ "${point%%:*}" = write ]; then
        KOVA_ERP_END_AFTER_WRITE=${point#write:} "$@" >cut.out 2>&1 || rc=$?
    else
        KOVA_CRASH_AT=$point "$@" >cut.out 2>&1 || rc=$?
    fi
    [ "$rc" = 137 ] || fail "the run was not cut off at $point (exit $rc): $(tail -n 5 cut.out)"
}

# A connect the ERP refuses, the link being another plan file's.
cat >refused.script <<'EOF'
box OK "The Project must be saved first for this operation."
saveas "Bridge.mpp"
pick frmConnectProject.lstKovaProject "BRIDGE"
pick frmConnectProject.cboPlan "MAIN"
click frmConnectProject.cmdConnectProject
box OK "Connection not established with Kova Project"
box OK contains "Please check if any External Schedule links already exist for this project"
box No contains "Would you like to view it now?"
EOF

# 1. B/Bridge.mpp, a new plan of the same file name, is connected while Bridge.mpp is: the ERP refuses.
fresh
connect
"$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null ||
    fail "the first plan's synchronisation failed"
linked=$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 3 and external_schedule = 'Bridge.mpp'")
erp_rows >before-b.txt
mkdir B
(cd B && "$winproj" --script ../refused.script --run ConnectProject >/dev/null 2>&1) && fail "the ERP took a second link"
# The planner tries again, as the box asks: again refused, and nothing of the first plan is touched.
# Its opening finishes the refused connect's journal first (nothing to do but say so).
{ echo "$finished_at_open"; sed '1,2d' refused.script; } >again.script
(cd B && "$winproj" --script ../again.script Bridge.mpp --run ConnectProject >/dev/null 2>&1) &&
    fail "the second connect of B/Bridge.mpp was taken: the first plan's link was removed"
erp_rows >after-b.txt
diff -u before-b.txt after-b.txt >b.diff || fail "a refused connect of another plan changed the ERP: $(cat b.diff)"
if log B/Bridge.log | holds 'recovered from a run'; then fail "a refused connect was undone: $(log B/Bridge.log)"; fi
grep -q '^connect-refused$' B/Bridge.jnl || fail "the refused connect is not recorded: $(cat B/Bridge.jnl)"
"$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null ||
    fail "the first plan's synchronisation failed"
log | holds '^Synchronization completed with Kova Project BRIDGE$' || fail "the first plan's synchronisation did not complete"
[ "$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 3 and external_schedule = 'Bridge.mpp'")" = \
    "$linked" ] || fail "the first plan's lines were unlinked"

# 2. A connect cut off once Kova took it, after its answer and lines (before its save) or before its
# answer (after its first write): Kova's link and the lines stand as the journal left them, so opening the
# plan completes it, says so in one line, and ends as one whole connect; the connect the planner then asks
# again is refused as on any connected plan, and changes nothing.
fresh
connect
state >whole-connect.txt
{
    echo "$finished_at_open"
    echo 'box OK contains "Connection already exists with the following Kova Project"'
} >connect-again-refused.script
for point in before-save write:1; do
    fresh
    cut "$point" "$winproj" --script "$data/demo-connect.script" --run ConnectProject
    [ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = 1 ] || fail "$point: the cut-off connect made no link"
    "$winproj" --script connect-again-refused.script Bridge.mpp --run ConnectProject >again.out 2>&1 ||
        fail "$point: the opening, then the connect asked again, failed: $(tail -n 5 again.out)"
    [ "$(log | grep -c 'the connect is completed')" = 1 ] || fail "$point: the log does not say once that the connect is completed: $(log)"
    [ "$(log | grep -c '^The Microsoft Project file is saved')" = 1 ] || fail "$point: the log does not say once that the plan is saved: $(log)"
    log | holds -x '   The connection to Kova Project BRIDGE (plan MAIN, charge element BR) made by a run of this plan that was not saved stands in Kova as that run left it: the connect is completed, and the budget lines it linked come into the plan.' ||
        fail "$point: the completed connect is not logged as one whole line: $(log)"
    state >got-connect.txt
    diff -u whole-connect.txt got-connect.txt >connect.diff || fail "$point, then the connect asked again, differs from one whole connect: $(cat connect.diff)"
    [ ! -e Bridge.jnl ] || fail "$point: the journal is still there after the opening saved the plan"
done

# 3. Another plan's journal beside Bridge.mpp: refused whole, naming the file, and nothing is sent.
fresh
connect
cut before-save "$winproj" --script "$data/demo-office-connect.script" --run ConnectProject
cp Office.jnl office-journal
damaged() { # LINE WHY
    printf '%s' "The journal $KOVA_HOME/Bridge.jnl of this plan is damaged (line $1: $2). It records what a run of this plan that was not saved wrote to Kova; nothing is sent to Kova while it cannot be read. Do not remove or empty it: without it the next command cannot tell the lines, links and baselines that run made in Kova, and would unlink them or make them twice. A journal of another plan goes back beside that plan, under its name. Any other is mended with the plan closed, by running: grantry --mend-journal '$KOVA_HOME/Bridge.mpp' It shows each record next to what Kova and the plan hold for it and, once you agree, sets the journal aside (it is kept); the next command finishes what can be read of it, and the lines it cannot tell wait on both sides."
}
refused_journal() { # LINE WHY
    erp_rows >before-journal.txt
    local rc=0
    # The opening names it (and finishes nothing), then the synchronisation's door again.
    printf 'box OK "%s"\n' "$(damaged "$1" "$2")" >journal.script
    sed 's/box No contains "Would you like to view it now?"//' "$data/demo-budget-sync-netchange.script" >>journal.script
    printf 'box OK "%s"\n' "$(damaged "$1" "$2")" >>journal.script
    printf 'box No contains "Would you like to view it now?"\n' >>journal.script
    "$winproj" --script journal.script --transcript journal.transcript Bridge.mpp --run SynchronizeBudgetSchedule \
        >/dev/null 2>journal.err || rc=$?
    [ "$rc" = 1 ] || fail "a journal not of this plan was taken (exit $rc): $(tail -n 5 journal.transcript)"
    log | holds -xF "$(damaged "$1" "$2")" || fail "the log does not hold the refusal whole: $(log)"
    erp_rows >after-journal.txt
    diff -u before-journal.txt after-journal.txt >journal.diff || fail "a refused journal sent something: $(cat journal.diff)"
    [ -e Bridge.jnl ] || fail "the refused journal was removed"
}
cp office-journal Bridge.jnl
refused_journal 1 "it is the journal of the plan file Office.mpp, not of Bridge.mpp"
sed '1s/plan=Office.mpp/plan=Bridge.mpp/' office-journal >Bridge.jnl
refused_journal 2 "the record connect names the plan file Office.mpp, not Bridge.mpp"
sed '1s/plan=Office.mpp/plan=Bridge.mpp/; s/file=Office.mpp/file=Bridge.mpp/' office-journal >Bridge.jnl
refused_journal 2 "the record connect names Kova Project OFFICE, and this plan is connected to BRIDGE"
# The office plan's own journal is still its own: its next connect finishes it (the link its run made
# stays, and the log says so).
rm -f Bridge.jnl
sed '/^box OK "The Project must be saved first/d; /^saveas /d' "$data/demo-office-connect.script" >office-again.script
"$winproj" --script office-again.script Office.mpp --run ConnectProject >/dev/null 2>&1 || :
tr -d '\r' <Office.log | holds -F '   The connection to Kova Project OFFICE (plan ' ||
    fail "the office plan did not finish its journal: $(tr -d '\r' <Office.log)"

# 4. The ownership passed to the plan: Connection Details and a synchronisation cut off once the ERP
# took the transfer. A plain synchronisation then finishes it and leaves what one whole run leaves.
sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >plan-owned.script
transfer() { "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule; }
fresh
connect
rm -rf start && mkdir start && cp -a erp Bridge.* start/
transfer >/dev/null || fail "the whole transfer failed"
"$winproj" --script plan-owned.script Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null || fail "the sync after the transfer failed"
state >transfer-expected.txt
for point in before-save journal:ownership-set; do
    rm -rf erp Bridge.* && cp -a start/* .
    cut "$point" transfer
    "$winproj" --script "$(after_cut plan-owned.script)" --transcript owned.transcript Bridge.mpp --run SynchronizeBudgetSchedule \
        >/dev/null 2>owned.err || fail "after the transfer cut off at $point the synchronisation failed: $(cat owned.err)"
    log | holds -x '   The ownership of the Charge Breakdown Structure and the budget quantities, transferred to MsProject, recovered from a run of this plan that was not saved: Kova had taken it, and the plan now records it too. The transfer need not be chosen again.' ||
        fail "after $point the log does not say the transfer was finished: $(log)"
    state >transfer-got.txt
    diff -u transfer-expected.txt transfer-got.txt >transfer.diff || fail "the transfer cut off at $point, then a synchronisation, differs: $(cat transfer.diff)"
done

# 5. Save Baseline cut off once the ERP made the baseline; a synchronisation finishes it; the planner
# then asks for the same baseline again.
baseline_with() { # DESCRIPTION
    sed "s/\"Demo baseline\"/\"$1\"/" "$data/demo-baseline-new.script" >baseline.script
}
count_baselines() { sqlite3 erp/DEMO.db "select count(*) from baseline where description = '$1'"; }
fresh
connect
baseline_with "Demo baseline"
cut journal:saved-baseline "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
made=$(sqlite3 erp/DEMO.db "select baseline_id from baseline where description = 'Demo baseline'")
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule --dump \
    >synced.txt || fail "the synchronisation after the cut-off Save Baseline failed"
log | holds -x "   Kova baseline $made \"Demo baseline\" recovered from a run of this plan that was not saved: the plan records it as its Kova baseline and its own baseline is saved as that run saved it. It is not saved twice: Save Baseline need not be repeated." ||
    fail "the synchronisation does not say the baseline need not be saved again: $(log)"
grep -q '^    BaselineStart ' synced.txt || fail "the plan's own baseline was not saved as the cut-off run saved it"
# A Save Baseline of that description asked by a later command is the planner's own wish, as after a
# whole run: it is made, and the plan kept no mark of the recovered one.
"$winproj" --script baseline.script Bridge.mpp --run SaveBaseline >/dev/null || fail "the later Save Baseline failed"
[ "$(count_baselines "Demo baseline")" = 2 ] || fail "a Save Baseline asked for after the recovered one was not made"
# The same Save Baseline asked again finishes the cut-off run itself: it makes none and names the one made.
fresh
connect
cut journal:saved-baseline "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
made=$(sqlite3 erp/DEMO.db "select baseline_id from baseline where description = 'Demo baseline'")
"$winproj" --script "$(after_cut baseline.script)" Bridge.mpp --run SaveBaseline >/dev/null || fail "the Save Baseline after the cut-off failed"
[ "$(count_baselines "Demo baseline")" = 1 ] || fail "the Save Baseline that finished the cut-off one made the baseline twice"
log | holds -x "   Kova baseline $made \"Demo baseline\" is the one asked for: it was made by a run of this plan that was not saved and is not made twice." ||
    fail "the Save Baseline that finished the cut-off one does not name the baseline made: $(log)"
# Two Save Baselines of that description in one process, the first finishing the cut-off run: the first
# makes none, the second is the planner's own wish and is made.
fresh
connect
cut journal:saved-baseline "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
cat baseline.script baseline.script >twice.script
"$winproj" --script "$(after_cut twice.script)" --transcript twice.transcript Bridge.mpp --run SaveBaseline --run SaveBaseline \
    --dump >twice.txt || fail "two Save Baselines in one process failed: $(tail -n 5 twice.transcript)"
[ "$(count_baselines "Demo baseline")" = 2 ] ||
    fail "the second Save Baseline in the process that finished the cut-off run made no baseline: $(log)"
made=$(sqlite3 erp/DEMO.db "select max(baseline_id) from baseline where description = 'Demo baseline'")
grep -q "^  \"KovaBaseline\" .* $made\$" twice.txt || fail "the plan does not record the second baseline $made"
# Two cut-off Save Baselines, each finished by a synchronisation, as two whole runs leave them: each
# made once, and the second asked for again by a later command is made again, as after a whole run.
fresh
connect
baseline_with "Demo baseline"
cut journal:saved-baseline "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null ||
    fail "the synchronisation after the first cut-off Save Baseline failed"
baseline_with "Second baseline"
cut journal:saved-baseline "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
made=$(sqlite3 erp/DEMO.db "select baseline_id from baseline where description = 'Second baseline'")
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null ||
    fail "the synchronisation after the second cut-off Save Baseline failed"
log | holds -x "   Kova baseline $made \"Second baseline\" recovered from a run of this plan that was not saved: the plan records it as its Kova baseline and its own baseline is saved as that run saved it. It is not saved twice: Save Baseline need not be repeated." ||
    fail "the synchronisation does not finish the second cut-off Save Baseline: $(log)"
"$winproj" --script baseline.script Bridge.mpp --run SaveBaseline >/dev/null || fail "the second Save Baseline asked again failed"
[ "$(count_baselines "Second baseline")" = 2 ] || fail "the second Save Baseline asked for later was not made: $(log)"
[ "$(count_baselines "Demo baseline")" = 1 ] || fail "the first recovered baseline was made again"
# A description the side files' code page lacks, cut off before the ERP's answer was recorded.
fresh
connect
baseline_with "Γέφυρα Ω"
cut write:1 "$winproj" --script baseline.script Bridge.mpp --run SaveBaseline
[ "$(count_baselines "Γέφυρα Ω")" = 1 ] || fail "the cut-off Save Baseline made no baseline: $(sqlite3 erp/DEMO.db 'select * from baseline')"
"$winproj" --script "$(after_cut baseline.script)" Bridge.mpp --run SaveBaseline --dump >greek.txt || fail "the Save Baseline after the cut-off failed"
[ "$(count_baselines "Γέφυρα Ω")" = 1 ] || fail "a description outside the code page was made twice"
made=$(sqlite3 erp/DEMO.db "select baseline_id from baseline where description = 'Γέφυρα Ω'")
grep -q "^  \"KovaBaseline\" .* $made\$" greek.txt || fail "the plan does not record baseline $made"
echo "journal identity runs passed"
