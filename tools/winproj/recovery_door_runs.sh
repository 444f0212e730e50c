#!/usr/bin/env bash
# End to end: what users do between a run that was cut off and the next command, as a user would do it.
# 1. The one door: every command of the installed menu and toolbar (read from the global template and
#    the template plan, so that a new command is caught) finishes an earlier run first; with a journal
#    left and the ERP not started, each says so and changes nothing; with an empty journal, a folder or
#    a named pipe in its place, each names it damaged and changes nothing; with a journal whose finishing
#    writes to Kova beside a plan that cannot be saved, each says so and writes nothing to Kova.
# 2. Save Baseline cut after the ERP made the baseline, a synchronisation finishes it: the plan keeps no
#    mark of it, and a deliberate Save Baseline of the same description later makes one, as after a
#    whole run. Two Save Baselines in one process after a recovery: the second makes one.
# 3. A Disconnect cut after the ERP removed the link, before its answer was recorded: the next
#    synchronisation asks the ERP, says what it found and stops; Disconnect then finishes it.
# 4. The ownership: passed to the plan and saved, the synchronisation cut after the ERP took it; the
#    planner asks in Connection Details for the way back and saves; the synchronisation keeps the ERP
#    user's changes, as after the uncut run. The transfer saved in the plan and cut once the ERP took
#    it: the opening records it, Connection Details offers the way back as after the uncut run, and the
#    planner's transfer to the ERP keeps the ERP user's changes. A transfer the ERP never took is named
#    in the log.
# 5. A journal of another ERP plan of the same project is refused, with the whole refusal text.
# Usage: recovery_door_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

snapshot() { rm -rf "snap-$1"; mkdir "snap-$1"; cp -a erp "snap-$1/"; cp -a Bridge.* "snap-$1/" 2>/dev/null || true; }
restore() {
    rm -rf erp Bridge.* .Bridge.mpp.lock
    cp -a "snap-$1/erp" .
    cp -a "snap-$1"/Bridge.* . 2>/dev/null || true
}
connect() { "$winproj" --script "$data/demo-connect.script" --run ConnectProject >connect.out 2>&1 || fail "the scripted connect failed: $(tail -n 5 connect.out)"; }
baselines() { sqlite3 erp/DEMO.db "select count(*) from baseline where description = 'Demo baseline'"; }
fresh() { rm -rf erp Bridge.*; "$erp" create DEMO --seed "$data/demo-erp.json" --default >/dev/null; connect; }

# 1. The one door.
fresh
set +e
KOVA_CRASH_AT=journal:saved-baseline "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline \
    >cut.out 2>&1
set -e
[ -s Bridge.jnl ] || fail "the cut Save Baseline left no journal: $(tail -n 3 cut.out)"
"$erp" config DEMO --started no >/dev/null
snapshot door
commands=$(grep -ho '"onAction": *"[^"]*"' "$KOVA_HOME"/msproject/*/GLOBAL.MPT "$KOVA_HOME/kova/KovaProject.mpp" |
    sed 's/.*"\([^"]*\)"$/\1/' | grep -v '^$' | sort -u)
[ "$(echo "$commands" | wc -l)" -ge 12 ] || fail "the installed menu and toolbar name too few commands: $commands"
# The opening says once what waits and why; each command's door then says it as before.
cat >door.script <<'EOF'
box OK contains "cannot be finished now: Kova cannot be reached"
box OK contains "is not started in the Backend Server"
box OK contains "finishing it needs Kova, which cannot be reached now. This command changes nothing"
EOF
for command in $commands; do
    # About needs neither the ERP nor the plan's ERP data.
    [ "$command" = OrbelAbout ] && continue
    restore door
    cp Bridge.mpp before.mpp
    cp Bridge.jnl before.jnl
    set +e
    "$winproj" --script door.script Bridge.mpp --run "$command" --dump >"door-$command.out" 2>&1
    set -e
    holds "finishing it needs Kova, which cannot be reached now" "door-$command.out" && ! holds -i "left over\|no steps left" "door-$command.out" ||
        fail "$command with a journal left and the ERP not started: $(tail -n 5 "door-$command.out")"
    cmp -s before.mpp Bridge.mpp || fail "$command changed the plan's file"
    cmp -s before.jnl Bridge.jnl || fail "$command changed the journal"
    grep -q '^  "KovaBaseline" .* 3$' "door-$command.out" && fail "$command recorded the baseline without the ERP"
    doors=$((${doors:-0} + 1))
done
"$erp" config DEMO --started yes >/dev/null

# 1b. The same door with something else than a journal in its place, the ERP started: an empty file, a
#     folder, a named pipe. Each command names the journal damaged, and neither the plan nor the ERP
#     changes: nothing there but a file with a record is taken for "no run was cut off".
erp_rows() { sqlite3 erp/DEMO.db "select * from budget_line; select * from external_schedule_link; select * from baseline;
    select * from charge_element"; }
# Named when the plan opens, and again by the command's door.
printf 'box OK contains "Bridge.jnl of this plan is damaged ("\n%.0s' 1 2 >damaged.script
for kind in empty folder fifo; do
    for command in $commands; do
        [ "$command" = OrbelAbout ] && continue
        restore door
        rm -f Bridge.jnl
        case $kind in empty) : >Bridge.jnl ;; folder) mkdir Bridge.jnl ;; fifo) mkfifo Bridge.jnl ;; esac
        cp Bridge.mpp before.mpp
        erp_rows >before-erp.txt
        set +e
        timeout 20 "$winproj" --script damaged.script Bridge.mpp --run "$command" >"damaged-$command.out" 2>&1
        rc=$?
        set -e
        [ "$rc" = 1 ] && holds "Bridge.jnl of this plan is damaged" "damaged-$command.out" &&
            ! holds -i "left over\|no steps left\|script failure" "damaged-$command.out" ||
            fail "$command with the journal $kind (exit $rc): $(tail -n 5 "damaged-$command.out")"
        cmp -s before.mpp Bridge.mpp || fail "$command with the journal $kind changed the plan's file"
        erp_rows | cmp -s before-erp.txt - || fail "$command with the journal $kind changed the ERP"
        rm -rf Bridge.jnl
    done
done

# 1c. The door on a plan that cannot be saved (its file read-only), the ERP started, with a journal whose
#     finishing writes to Kova: a synchronisation cut once Kova made the plan's new line, which the planner
#     set to no link since, so that the finishing puts Kova's line back to waiting. Each command says
#     the plan cannot be saved and changes neither Kova, the plan, nor the journal.
fresh
"$winproj" Bridge.mpp <"$data/demo-budget-sync-edits1.txt" >/dev/null || fail "the plan could not be edited"
set +e
KOVA_CRASH_AT=journal:created-line "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp \
    --run SynchronizeBudgetSchedule >cut.out 2>&1
set -e
holds -P '^created-line\t' Bridge.jnl || fail "the cut synchronisation recorded no line Kova made: $(tail -n 3 cut.out)"
# Opened while Kova cannot be reached, the plan keeps its journal (the opening's box says what waits):
# the planner edits it then.
"$erp" config DEMO --started no >/dev/null
printf 'OK\nset 15 Text8 1\nsave\nquit\n' | "$winproj" Bridge.mpp >edit.out 2>&1 || fail "the plan could not be edited: $(tail -n 3 edit.out)"
"$erp" config DEMO --started yes >/dev/null
holds "cannot be finished now: Kova cannot be reached" edit.out && [ -e Bridge.jnl ] ||
    fail "the plan opened without Kova did not leave its journal: $(tail -n 3 edit.out)"
snapshot unsavable
# Where the plan can be saved, the door's finishing alone writes to Kova (the budget-line dialog on the
# milestone the plan opens on sends nothing itself): the case below has something to hold back.
erp_rows >before-erp.txt
echo 'box OK contains "A Milestone has been Selected"' >milestone.script
"$winproj" --script "$(after_cut milestone.script)" Bridge.mpp --run BudgetLineDetails >savable.out 2>&1 ||
    fail "the door on the plan that can be saved failed: $(tail -n 5 savable.out)"
erp_rows | cmp -s before-erp.txt - && fail "the finishing on a plan that can be saved wrote nothing to Kova: the case shows nothing"
# The opening says once what waits and why; the command's door then says it again.
cat >unsavable.script <<'EOF'
box OK contains "it cannot be finished now: this plan cannot be saved where it is, its file cannot be written"
box OK contains "This plan cannot be saved: its file cannot be written"
EOF
for command in $commands; do
    [ "$command" = OrbelAbout ] && continue
    restore unsavable
    cp Bridge.mpp before.mpp
    cp Bridge.jnl before.jnl
    erp_rows >before-erp.txt
    chmod a-w Bridge.mpp
    set +e
    "$winproj" --script unsavable.script Bridge.mpp --run "$command" >"unsavable-$command.out" 2>&1
    rc=$?
    set -e
    chmod u+w Bridge.mpp
    erp_rows | cmp -s before-erp.txt - || fail "$command on a plan that cannot be saved wrote to Kova"
    cmp -s before.mpp Bridge.mpp || fail "$command on a plan that cannot be saved changed the plan's file"
    cmp -s before.jnl Bridge.jnl || fail "$command on a plan that cannot be saved changed the journal"
    [ "$rc" -le 1 ] && ! holds -i "left over\|no steps left\|script failure" "unsavable-$command.out" ||
        fail "$command on a plan that cannot be saved, a journal left (exit $rc): $(tail -n 5 "unsavable-$command.out")"
done

# 2. The recovered baseline leaves no mark.
fresh
set +e
KOVA_CRASH_AT=journal:saved-baseline "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline \
    >/dev/null 2>&1
set -e
snapshot baseline
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule --dump \
    >baseline-sync.out 2>&1 || fail "the synchronisation after the cut Save Baseline failed: $(tail -n 5 baseline-sync.out)"
[ "$(baselines)" = 1 ] || fail "the cut Save Baseline made no ERP baseline, or the recovery made one"
holds 'recovered from a run of this plan that was not saved' Bridge.log || fail "the log does not name the recovered baseline"
holds -i 'BaselineRecovered' baseline-sync.out && fail "the recovery left a mark of the baseline in the plan"
"$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline --dump >baseline-again.out 2>&1 ||
    fail "a deliberate Save Baseline after the recovery failed: $(tail -n 5 baseline-again.out)"
[ "$(baselines)" = 2 ] || fail "a deliberate Save Baseline after the recovery made no baseline ($(baselines) of them)"
cat "$data/demo-baseline-new.script" "$data/demo-baseline-new.script" >two-baselines.script
"$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline >/dev/null 2>&1 ||
    fail "a third Save Baseline failed"
"$winproj" --script "$data/demo-disconnect.script" Bridge.mpp --run DisconnectProject --dump >disconnected.out 2>&1 ||
    "$winproj" --script "$source/tools/winproj/testdata/disconnect.script" Bridge.mpp --run DisconnectProject --dump \
        >disconnected.out 2>&1 || fail "the plan could not be disconnected: $(tail -n 5 disconnected.out)"
grep -q '^  "Kova' disconnected.out && fail "Disconnect left a property of the integration: $(grep '^  "Kova' disconnected.out)"
# Two Save Baselines in one process, the first finishing its own cut run: the second makes one.
restore baseline
"$winproj" --script "$(after_cut two-baselines.script)" Bridge.mpp --run SaveBaseline --run SaveBaseline >two.out 2>&1 ||
    fail "two Save Baselines after a cut one failed: $(tail -n 5 two.out)"
[ "$(baselines)" = 2 ] || fail "of two Save Baselines in one process after a recovery, the second made nothing ($(baselines))"

# 3. A Disconnect cut after the ERP removed the link, before its answer was recorded.
fresh
set +e
KOVA_ERP_END_AFTER_WRITE=1 "$winproj" --script "$source/tools/winproj/testdata/disconnect.script" Bridge.mpp \
    --run DisconnectProject >/dev/null 2>&1
set -e
[ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = 0 ] || fail "the cut Disconnect removed no link"
grep -q disconnected Bridge.jnl && fail "the cut Disconnect recorded its answer"
# Said when the plan opens (the journal stays for Disconnect), and again by the command's door.
printf 'box OK contains "no longer holds the link of this plan"\n%.0s' 1 2 >stopped.script
set +e
cp Bridge.mpp before.mpp
"$winproj" --script stopped.script --transcript stopped.transcript Bridge.mpp --run SynchronizeBudgetSchedule \
    >after-disconnect.out 2>&1
rc=$?
set -e
[ "$rc" != 0 ] || fail "the synchronisation after a Disconnect the ERP took ended as completed: $(tail -n 5 after-disconnect.out)"
holds -i "script failure" after-disconnect.out && fail "the synchronisation did not stop at its message: $(cat after-disconnect.out)"
cmp -s before.mpp Bridge.mpp && [ -s Bridge.jnl ] || fail "the stopped synchronisation changed the plan or dropped the journal"
holds "Kova holds no External Schedule link of Bridge.mpp to project BRIDGE, plan MAIN, charge element BR: Kova took it" \
    Bridge.log || fail "the log does not say what the ERP was found holding: $(cat Bridge.log)"
{ echo 'box OK contains "no longer holds the link of this plan"'; cat "$source/tools/winproj/testdata/disconnect.script"; } >finish.script
"$winproj" --script finish.script Bridge.mpp --run DisconnectProject --dump \
    >finished.out 2>&1 || fail "Disconnect did not finish the cut one: $(tail -n 5 finished.out)"
grep -q '^  "KovaProject" ' finished.out && fail "the plan is still connected after Disconnect"
[ ! -e Bridge.jnl ] || fail "the journal stayed after Disconnect saved the plan"

# 4. The ownership. The ERP owns; an ERP user adds BR13, moves BR21 under BR10 and renames BR12.
erp_changes() {
    cat >erp-changes.json <<'EOF'
{"project": "BRIDGE", "plan": "MAIN", "changes": [
  {"op": "add", "id": "BR13", "description": "Tender", "type": 4, "parent": "BR10",
   "start": "2024-05-06 08:00", "finish": "2024-05-31 17:00"},
  {"op": "change", "id": "BR21", "parent": "BR10"},
  {"op": "change", "id": "BR12", "description": "Permits and licences"}]}
EOF
    "$erp" change DEMO erp-changes.json >/dev/null || fail "kova-erp could not change the structure"
}
elements() { sqlite3 erp/DEMO.db "select ce_id, parent_ce_id, description from charge_element where project_id = 'BRIDGE' order by ce_id"; }
fresh
snapshot ownership
# The transfer to the plan chosen in Connection Details and carried out by the synchronisation.
transfer() { "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule; }
# Then the planner asks in Connection Details for the way back to the ERP and synchronises.
cat >back.script <<'EOF'
pick frmConnectionDetail.cmbOwnership "Transfer to Kova"
click frmConnectionDetail.cmdOK
box OK contains "Continue with Save ?"
click frmSyncOptions.cmdSync
box Yes contains "will be lost since the ownership is being set to Kova"
box No contains "Would you like to view it now?"
EOF
ownership_run() { # CUT: "" for the uncut run
    restore ownership
    set +e
    KOVA_CRASH_AT=$1 transfer >"own-$1.out" 2>&1
    set -e
    erp_changes
    # The opening after the cut finishes it and says so.
    "$winproj" --script "$(if [ -e Bridge.jnl ]; then after_cut back.script; else echo back.script; fi)" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule --dump \
        >"back-$1.out" 2>&1 || fail "the way back to the ERP${1:+ after the cut at $1}: $(tail -n 5 "back-$1.out")"
    # The opening finished the cut run; the commands' log goes on after what it wrote.
    [ -z "$1" ] || tr -d '\r' <Bridge.log | holds "The ownership of the Charge Breakdown Structure and the budget quantities, transferred to MsProject, recovered from a run of this plan that was not saved" ||
        fail "the log of Connection Details and the synchronisation does not name the recovered transfer: $(cat Bridge.log)"
    # What the ERP user changed, and the ownership the plan ends with.
    elements | grep -E '^(BR13|BR21|BR12)\|'
    grep '^  "OwnershipChBSAndBudgQty" ' "back-$1.out"
}
ownership_run "" >uncut-elements.txt
grep -q '^BR13|BR10|Tender$' uncut-elements.txt || fail "the uncut run lost the ERP user's new element: $(cat uncut-elements.txt)"
ownership_run journal:ownership-set >cut-elements.txt
diff -u uncut-elements.txt cut-elements.txt >ownership.diff ||
    fail "after the transfer cut when the ERP took it, the way back differs from the uncut run: $(cat ownership.diff)"
# The same, but the way back is chosen and the plan saved by another command (the master data) before
# the synchronisation: that command finishes the cut run too, and the later choice stands.
head -n 3 back.script >back-choice.script
echo 'box No contains "Would you like to view it now?"' >>back-choice.script
tail -n +4 back.script >back-later.script
later_run() { # CUT: "" for the uncut run
    restore ownership
    set +e
    KOVA_CRASH_AT=$1 transfer >"later-$1.out" 2>&1
    set -e
    erp_changes
    "$winproj" --script "$(if [ -e Bridge.jnl ]; then after_cut back-choice.script; else echo back-choice.script; fi)" Bridge.mpp --run ConnectionDetails --run SynchronizeMasterData \
        >"choice-$1.out" 2>&1 || fail "the way back chosen and saved${1:+ after the cut at $1}: $(tail -n 5 "choice-$1.out")"
    [ ! -e Bridge.jnl ] || fail "the journal stayed after the master data saved the plan"
    "$winproj" --script back-later.script Bridge.mpp --run SynchronizeBudgetSchedule --dump >"later-sync-$1.out" 2>&1 ||
        fail "the synchronisation of the saved way back${1:+ after the cut at $1}: $(tail -n 5 "later-sync-$1.out")"
    elements | grep -E '^(BR13|BR21|BR12)\|'
    grep '^  "OwnershipChBSAndBudgQty" ' "later-sync-$1.out"
}
later_run "" >uncut-later.txt
later_run journal:ownership-set >cut-later.txt
diff -u uncut-later.txt cut-later.txt >later.diff ||
    fail "the way back saved by another command after the cut differs from the uncut run: $(cat later.diff)"
# The planner's later choice of owner wins over the journal's. The ERP user's changes first; the transfer
# to the plan chosen and saved (Connection Details, then the master data, which saves); the
# synchronisation cut once the ERP took it. The opening finishes the cut run: the plan records the
# transfer Kova took, so that Connection Details offers what it offers after the uncut run (the plan
# owns; the way back is the transfer to Kova). The planner picks it, confirms and saves; the next
# synchronisation confirms and carries it out before anything of the plan's structure is sent: the ERP
# user's changes stay and the plan ends owned by the ERP.
printf '%s\n' 'pick frmConnectionDetail.cmbOwnership "Transfer to MsP"' 'click frmConnectionDetail.cmdOK' \
    'box OK contains "Continue with Save ?"' 'box No contains "Would you like to view it now?"' >pending.script
sed -n '/frmSyncOptions/,$p' "$data/demo-sync-transfer.script" >cut-transfer.script
printf '%s\n' 'pick frmConnectionDetail.cmbOwnership "Transfer to Kova"' 'click frmConnectionDetail.cmdOK' \
    'box OK contains "Continue with Save ?"' 'box No contains "Would you like to view it now?"' >kova-choice.script
choice_run() { # CUT: "" for the uncut run; prints the ownership Connection Details showed after the transfer
    restore ownership
    erp_changes
    "$winproj" --script pending.script Bridge.mpp --run ConnectionDetails --run SynchronizeMasterData >"pending-$1.out" 2>&1 ||
        fail "the transfer to the plan could not be chosen and saved: $(tail -n 5 "pending-$1.out")"
    set +e
    KOVA_CRASH_AT=$1 "$winproj" --script cut-transfer.script Bridge.mpp --run SynchronizeBudgetSchedule >"choice-cut-$1.out" 2>&1
    set -e
    [ -z "$1" ] || holds -P '^ownership-set\t' Bridge.jnl || fail "the transfer was not cut once the ERP took it: $(tail -n 5 "choice-cut-$1.out")"
    "$winproj" --script "$(if [ -e Bridge.jnl ]; then after_cut kova-choice.script; else echo kova-choice.script; fi)" \
        --transcript "kova-choice-$1.transcript" Bridge.mpp --run ConnectionDetails --run SynchronizeMasterData >"kova-choice-$1.out" 2>&1 ||
        fail "the planner's choice of Kova${1:+ after the cut at $1} could not be made and saved: $(tail -n 5 "kova-choice-$1.out")"
    grep -m1 '^  cmbOwnership: ' "kova-choice-$1.transcript"
}
choice_run "" >uncut-offer.txt
holds -F '"MsP" [*"MsP", "Transfer to Kova"]' uncut-offer.txt || fail "after the uncut transfer Connection Details offers $(cat uncut-offer.txt)"
choice_run journal:ownership-set >cut-offer.txt
diff -u uncut-offer.txt cut-offer.txt >offer.diff ||
    fail "after the transfer cut once the ERP took it, Connection Details offers other than after the uncut run: $(cat offer.diff)"
cp Bridge.log choice.log
printf '%s\n' 'click frmSyncOptions.cmdSync' 'box Yes contains "will be lost since the ownership is being set to Kova"' \
    'box No contains "Would you like to view it now?"' >chosen-sync.script
"$winproj" --script chosen-sync.script Bridge.mpp --run SynchronizeBudgetSchedule --dump >chosen-sync.out 2>&1 ||
    fail "the synchronisation after the planner chose Kova failed: $(grep -i -m4 "script|failed|box" chosen-sync.out)"
elements >chosen-elements.txt
for element in 'BR13|BR10|Tender' 'BR21|BR10|' 'BR12|BR10|Permits and licences'; do
    holds -F "$element" chosen-elements.txt || fail "the ERP user's change $element was undone though the planner chose Kova: $(cat chosen-elements.txt)"
done
grep '^  "OwnershipChBSAndBudgQty" ' chosen-sync.out | holds ' 1$' ||
    fail "the plan does not end owned by Kova: $(grep OwnershipChBSAndBudgQty chosen-sync.out)"
[ "$(sqlite3 erp/DEMO.db "select ownership from external_schedule_link where project_id = 'BRIDGE' and plan_id = 'MAIN'")" = 1 ] ||
    fail "Kova does not end owning the structure after the planner chose Kova"
# The log: the opening finished the cut transfer and the plan recorded it, before the planner chose;
# then the synchronisation carried out the planner's transfer to Kova.
cat choice.log Bridge.log | tr -d '\r' >choice-whole.log
holds -F "Finishing a run of this plan that was not saved" choice-whole.log &&
    holds -F "transferred to MsProject, recovered from a run of this plan that was not saved: Kova had taken it, and the plan now records it too." choice-whole.log &&
    holds -x "Ownership transferred to Kova" choice-whole.log ||
    fail "the log does not say that the cut transfer was finished and the planner's transfer to Kova carried out: $(cat choice-whole.log)"
# A transfer the ERP never took: the next synchronisation names it.
restore ownership
set +e
KOVA_CRASH_AT=journal:ownership transfer >never.out 2>&1
set -e
[ -s Bridge.jnl ] || fail "the transfer cut before the ERP took it left no journal"
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule >never-next.out 2>&1 ||
    fail "the synchronisation after the transfer the ERP never took failed: $(tail -n 5 never-next.out)"
holds "asked by a run of this plan that was not saved has no answer from Kova, and Kova holds the ownership of Kova: Kova did not take it" \
    Bridge.log || fail "the transfer the ERP never took is not named in the log: $(cat Bridge.log)"

# 5. A journal of another ERP plan of the same project.
fresh
set +e
KOVA_CRASH_AT=journal:saved-baseline "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline \
    >/dev/null 2>&1
set -e
# A line another ERP plan of BRIDGE read, as that plan's journal records it.
printf 'read-line\tproject=BRIDGE\tplan=ALT\tce=BR21\ttype=4\tline=9\n' >>Bridge.jnl
line=$(wc -l <Bridge.jnl)
kind=read-line
refusal="The journal $KOVA_HOME/Bridge.jnl of this plan is damaged (line $line: the record $kind names the Kova plan ALT, and this plan is connected to MAIN). It records what a run of this plan that was not saved wrote to Kova; nothing is sent to Kova while it cannot be read. Do not remove or empty it: without it the next command cannot tell the lines, links and baselines that run made in Kova, and would unlink them or make them twice. A journal of another plan goes back beside that plan, under its name. Any other is mended with the plan closed, by running: grantry --mend-journal '$KOVA_HOME/Bridge.mpp' It shows each record next to what Kova and the plan hold for it and, once you agree, sets the journal aside (it is kept); the next command finishes what can be read of it, and the lines it cannot tell wait on both sides."
before=$(baselines)
set +e
"$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline --dump >other-plan.out 2>&1
set -e
tr -d '\r' <Bridge.log | holds -xF "$refusal" || fail "the journal of another ERP plan is not refused whole: $(cat Bridge.log)"
[ "$(baselines)" = "$before" ] || fail "a command acted on the journal of another ERP plan"

# 6. A connect of A/Bridge.mpp cut after the ERP answered; an ERP administrator removes that link; then
#    B/Bridge.mpp is connected, with the same ownership as A's run made it, or passing the structure to
#    the plan after. Kova's link holds nothing that tells A's from B's, but B's lines linked to the file
#    name (A's run linked none) or the ownership do: connecting A again asks the planner, saying what
#    Kova holds; No leaves B's link and lines as they are, the connect is refused as any connect to a
#    linked element is, and A's log says why the link stays.
links() { sqlite3 erp/DEMO.db "select project_id, plan_id, ce_id, ownership, external_schedule from external_schedule_link"; }
lines() { sqlite3 erp/DEMO.db "select ce_id, seq_no, schedule_link, external_schedule, start_ts, finish_ts from budget_line order by 1, 2"; }
sed '/^box OK "The Project must be saved first/d; /^saveas /d' "$data/demo-connect.script" >connect-saved.script
for b_does in connects takes-structure; do
    rm -rf erp Bridge.* A B
    "$erp" create DEMO --seed "$data/demo-erp.json" --default >/dev/null
    mkdir A B
    set +e
    (cd A && KOVA_CRASH_AT=journal:connected "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null 2>&1)
    set -e
    [ -s A/Bridge.jnl ] || fail "the cut connect of A left no journal"
    "$erp" unlink DEMO BRIDGE MAIN Bridge.mpp >/dev/null || fail "kova-erp could not unlink A's link"
    (cd B && "$winproj" --script "$data/demo-connect.script" --run ConnectProject >connect.out 2>&1) ||
        fail "B could not be connected: $(tail -n 5 B/connect.out)"
    if [ "$b_does" = takes-structure ]; then
        (cd B && "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
            --run SynchronizeBudgetSchedule >transfer.out 2>&1) || fail "B could not take the structure: $(tail -n 5 B/transfer.out)"
    fi
    links >b-links.txt
    lines >b-lines.txt
    "$winproj" B/Bridge.mpp --dump >b-plan.txt 2>&1 || fail "B's plan does not open"
    rc=0
    # The opening asks; No: the connect waits, in one box, and Connect Project's door keeps that answer
    # (not asked twice); the connect itself is then refused, the element being linked.
    { echo 'box No contains "Kova holds a connection of a plan file named Bridge.mpp to Kova Project BRIDGE"'
        echo "$connect_waits_at_open"
        sed '/^box No contains "Would you like to view it now?"$/d' connect-saved.script
        echo 'box OK contains "Connection not established with Kova Project"'
        echo 'box OK contains "A Connection can not be made to the selected Charge Element : BR"'
        echo 'box No contains "Would you like to view it now?"'; } >connect-saved-no.script
    (cd A && "$winproj" --script ../connect-saved-no.script --transcript again.transcript Bridge.mpp --run ConnectProject \
        >again.out 2>&1) || rc=$?
    if [ "$b_does" = connects ]; then
        said="A connect of this plan that was not saved asked for it, but Kova holds budget line 1 of charge element BR11 linked to Bridge.mpp, which that connect did not link, so it may be another plan file's"
    else
        said="(plan MAIN, charge element BR, ownership MsP). A connect of this plan that was not saved asked for it with ownership Kova, so it may be another plan file's"
    fi
    tr -d '\r' <A/again.transcript | holds -F "$said" || fail "B $b_does: the planner is not told what Kova holds: $(grep -i 'kova holds' A/again.transcript)"
    ! holds "script failure" A/again.transcript || fail "B $b_does: connecting A again: $(grep -A3 'script failure' A/again.transcript)"
    [ "$(grep -c 'Kova holds a connection of a plan file named' A/again.transcript)" = 1 ] ||
        fail "B $b_does: the planner was asked more than once what Kova holds"
    [ "$rc" != 0 ] || fail "B $b_does: connecting A again was taken over B's link"
    links | diff -u b-links.txt - >links.diff || fail "B $b_does: connecting A again changed B's link: $(cat links.diff)"
    lines | diff -u b-lines.txt - >lines.diff || fail "B $b_does: connecting A again changed the ERP's lines: $(cat lines.diff)"
    "$winproj" B/Bridge.mpp --dump | diff -u b-plan.txt - >b-plan.diff || fail "B $b_does: B's plan changed: $(cat b-plan.diff)"
    if "$winproj" A/Bridge.mpp --dump 2>&1 | holds '"KovaProject" string "BRIDGE"'; then fail "B $b_does: A was connected over B's link"; fi
    tr -d '\r' <A/Bridge.log | holds -F "made by a run of this plan that was not saved stays as Kova holds it: the plan was never saved connected, and the planner answered that the External Schedule link of Bridge.mpp that Kova shows is not this plan's, so neither the link nor the budget lines linked to Bridge.mpp are undone. The next command on this plan asks again." ||
        fail "B $b_does: A's log does not say why the link stays: $(cat A/Bridge.log)"
done

echo "recovery door runs passed ($doors commands through the door)"
