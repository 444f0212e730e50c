#!/usr/bin/env bash
# End to end: runs that are cut off, refused or cannot save, through winproj and kova-erp. 1: a
# synchronisation is cut off before its save, after the ERP made the plan's new line; the next
# synchronisation records the line from the journal instead of making it again.
# 2: a plan held by another planning program opens read-only, and a plan whose file is read-only cannot
# be saved: every command that changes the ERP says why and sends nothing, and a scripted command whose
# save fails ends as failed. 3: a charge-element file that
# cannot be written ends the run as failed, naming the file, and the scripted run exits 1. 4: the prompt refuses a date the plan file
# cannot hold, and the plan saved after it opens again. 5: kova-erp refuses a project that starts after
# it finishes. 6: a plan whose assignment names a resource the plan lacks is refused on opening, naming
# the task and the resource, and is left as it was. 7: a damaged labour cost-object file is named in the
# budget-line dialog, which lists none of its junk. 8: a link state edited by hand into one the run
# does not know is logged, naming the task and the field, and the line is left as it is. 9: a disconnect
# whose journal cannot be written sends nothing; one the ERP took whose plan could not be saved is named
# by the next command, which changes nothing, and finished by Disconnect again.
# Usage: cut_off_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
lines_of() { # CHARGE_ELEMENT COST_OBJECT
    sqlite3 erp/DEMO.db "select count(*) from budget_line where project_id = 'BRIDGE' and ce_id = '$1'
        and cost_object = '$2'"
}
erp_state() {
    sqlite3 erp/DEMO.db "select ce_id, seq_no, schedule_link, external_schedule, quantity, required_quantity
        from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select * from external_schedule_link"
    sqlite3 erp/DEMO.db "select ce_id, sched_start_ts, sched_finish_ts from charge_element order by ce_id"
    sqlite3 erp/DEMO.db "select count(*) from baseline"
}
sync() { # NAME [SCRIPT]
    "$winproj" --script "${2:-$data/demo-budget-sync-netchange.script}" --transcript "$1.transcript" Bridge.mpp \
        --run SynchronizeBudgetSchedule --dump >"$1.txt" || fail "the scripted $1 failed: $(tail -n 5 "$1.transcript")"
    tr -d '\r' <Bridge.log >"$1.log"
}

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
"$winproj" Bridge.mpp <"$data/demo-budget-sync-edits1.txt" >/dev/null || fail "the plan could not be edited"

# 1. The run is cut off before its save, after the ERP made the new line: the next run records the line
# from the journal the cut-off run left, instead of making it again, and removes the journal.
if KOVA_CRASH_AT=before-save "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp \
    --run SynchronizeBudgetSchedule >/dev/null 2>&1; then fail "the run was not cut off"; fi
[ "$(lines_of BR21 REBAR)" = 1 ] || fail "the first run did not make the new line"
[ -s Bridge.jnl ] || fail "the cut-off run left no journal"
grep -q '^created-line	task=[0-9]*	line=5$' Bridge.jnl || fail "the journal lacks the ERP's answer: $(cat Bridge.jnl)"
sync lost-save-2 "$(after_cut "$data/demo-budget-sync-netchange.script")"
[ "$(lines_of BR21 REBAR)" = 1 ] || fail "the new line was made twice: $(lines_of BR21 REBAR) REBAR lines in the ERP"
[ "$(sqlite3 erp/DEMO.db "select schedule_link from budget_line where ce_id = 'BR21' and cost_object = 'REBAR'")" = 3 ] ||
    fail "the line the ERP made is no longer linked to the plan"
[ "$(grep -c 'Text20 "BR21_1_5"' lost-save-2.txt)" = 1 ] || fail "the plan does not hold the line once"
grep -q '^   Budget line 5 of Charge Element BR21 recovered from a run of this plan that was not saved' lost-save-2.log ||
    fail "the log does not say the line was recovered: $(cat lost-save-2.log)"
tail -n 2 lost-save-2.log | head -n 1 | holds '^Synchronization completed with Kova Project BRIDGE$' ||
    fail "the second run does not end completed"
[ ! -e Bridge.jnl ] || fail "the journal is still there after the plan was saved"

# 2. A plan that cannot be saved: each command that changes the ERP is refused before it sends anything.
erp_state >erp-before.txt
refuse() { # REASON OPENING_STEP MACRO...
    local reason=$1 opening=$2
    shift 2
    for macro in "$@"; do
        { [ -z "$opening" ] || echo "$opening"; printf 'box OK contains "This plan cannot be saved: %s"\n' "$reason"; } \
            >refuse.script
        "$winproj" --script refuse.script --transcript "refuse-$macro.transcript" Bridge.mpp --run "$macro" \
            >/dev/null || fail "$macro was not refused ($reason): $(tail -n 5 "refuse-$macro.transcript")"
        erp_state | diff -u erp-before.txt - || fail "$macro changed the ERP on a plan that cannot be saved"
    done
}
mkfifo hold
"$winproj" Bridge.mpp <hold >/dev/null &
holder=$!
exec 3>hold
for _ in $(seq 50); do [ -e "/proc/$holder/fd" ] && ls -l "/proc/$holder/fd" | holds Bridge.mpp && break; sleep 0.1; done
refuse "it is open read-only" 'box OK contains "is in use by another user or program"' SynchronizeBudgetSchedule SaveBaseline ConnectionDetails DisconnectProject
printf 'quit\n' >&3
exec 3>&-
wait "$holder" || true
chmod a-w Bridge.mpp
refuse "its file cannot be written" "" SynchronizeBudgetSchedule DisconnectProject
# A command that changes only the plan runs, and its scripted run says the save failed.
echo 'box No contains "Would you like to view it now?"' >master.script
if "$winproj" --script master.script Bridge.mpp --run SynchronizeMasterData >/dev/null 2>master.err; then
    fail "a scripted run whose plan could not be saved ended as done"
fi
grep -q 'SynchronizeMasterData could not save the plan: The file .*Bridge.mpp" could not be saved' master.err ||
    fail "the scripted run did not say why it failed: $(cat master.err)"
chmod u+w Bridge.mpp

# 3. The charge-element file cannot be written (a folder in its place): the run names it and ends as
# failed before anything is sent, and so does the scripted run.
rm -f Bridge.bce
mkdir Bridge.bce
status=0
echo 'box OK contains "Bridge.bce beside this plan is damaged (it is a folder, not a file)"' >unwritable-bce.script
"$winproj" --script unwritable-bce.script --transcript unwritable-bce.transcript Bridge.mpp \
    --run SynchronizeBudgetSchedule >/dev/null 2>unwritable-bce.err || status=$?
tr -d '\r' <Bridge.log >unwritable-bce.log
rmdir Bridge.bce
[ "$status" = 1 ] || fail "the scripted run with an unwritable charge-element file exited $status: $(cat unwritable-bce.err)"
grep -q "^winproj: SynchronizeBudgetSchedule failed: The file .*Bridge.bce beside this plan is damaged" unwritable-bce.err ||
    fail "the scripted run did not say the synchronisation failed: $(cat unwritable-bce.err)"
if grep -q 'script failure' unwritable-bce.err; then fail "$(cat unwritable-bce.err)"; fi
tail -n 1 unwritable-bce.log | holds "The file .*Bridge.bce beside this plan is damaged (it is a folder, not a file)" ||
    fail "the log does not name the charge-element file"

# 4. The prompt refuses what the plan file cannot hold; the plan saved after it opens again.
printf 'set 4 Start 2200-01-01\nset 4 Duration 1e300\nsave\nquit\n' | "$winproj" Bridge.mpp >prompt.txt ||
    fail "the prompt session failed"
grep -q 'The date 2200-01-01 00:00:00 is outside the dates the program schedules' prompt.txt ||
    fail "the prompt did not refuse the start: $(cat prompt.txt)"
grep -q 'The duration cannot be negative or end after 2149-12-31' prompt.txt ||
    fail "the prompt did not refuse the duration"
printf 'quit\n' | "$winproj" Bridge.mpp >reopen.txt 2>&1 || fail "the saved plan cannot be opened: $(cat reopen.txt)"

# 5. A project that starts after it finishes is no seed.
cat >late.json <<'EOF'
{"company": {"number": 9}, "projects": [{"id": "LATE", "start": "2200-03-01", "finish": "2025-06-30"}]}
EOF
if "$erp" create LATE --seed late.json >late.txt 2>&1; then fail "kova-erp took a project that ends before it starts"; fi
grep -q 'the project LATE starts (2200-03-01) after it finishes (2025-06-30)' late.txt ||
    fail "kova-erp did not say why: $(cat late.txt)"

# 6. An assignment whose resource is not in the plan: the plan is refused, not saved with resource 0.
cp Bridge.mpp lost-resource.mpp
sed -i '0,/"resource": [0-9]*/s//"resource": 999/' lost-resource.mpp
cp lost-resource.mpp lost-resource-before.mpp
printf 'save\nquit\n' | "$winproj" lost-resource.mpp >lost-resource.txt 2>&1 || true
grep -q 'lost-resource.mpp" is not a valid project file: task [0-9]* (".*", unique id [0-9]*), assignment [0-9]*: resource unique id 999 is not in the plan' \
    lost-resource.txt || fail "the plan with a missing resource was not refused: $(cat lost-resource.txt)"
cmp -s lost-resource.mpp lost-resource-before.mpp || fail "the plan with a missing resource was changed"

# 7. A damaged labour cost-object file: the dialog names it and lists only its whole records.
printf '\001\000\377junk\033' | dd of=Bridge.lco bs=1 seek=0 conv=notrunc status=none
cat >damaged-lco.script <<'EOF'
pick frmKovabdglines.cmbCostType "Labor"
box OK contains "Bridge.lco is damaged: record 1 is not text."
pick frmKovabdglines.cmbCostObj "LAB.SITEHOUR Site work hour"
click frmKovabdglines.cmdCancel
EOF
"$winproj" --script damaged-lco.script --transcript damaged-lco.transcript Bridge.mpp --select 11 --run BudgetLineDetails \
    >/dev/null || fail "the damaged labour file was not named: $(tail -n 5 damaged-lco.transcript)"
if grep -q 'junk' damaged-lco.transcript; then fail "the dialog lists the junk of the damaged labour file"; fi

# 8. A link state edited by hand: the run says which line it leaves as it is and why.
printf 'set 12 Text8 9\nsave\nquit\n' | "$winproj" Bridge.mpp >/dev/null || fail "the plan could not be edited"
sync hand-edited
grep -q '^Budget line of task ".*": Text8 holds "9", which is no link state (1, 2 or 3). The line is left as it is.$' \
    hand-edited.log || fail "the line with an unknown link state was not logged: $(cat hand-edited.log)"
# 9. A disconnect Kova took, whose plan could not be saved without its connection: the next command says
# so and changes nothing on either side; Disconnect again finishes it and removes the journal.
cp "$source/tools/winproj/testdata/disconnect.script" disconnect.script
links() { sqlite3 erp/DEMO.db "select count(*) from external_schedule_link where external_schedule = 'Bridge.mpp'"; }
[ "$(links)" = 1 ] || fail "the plan is not linked before the disconnect"
# A journal that cannot be written (a folder in its place): nothing is asked of Kova, and the run says
# why before it asks anything (a folder where the journal stands is a damaged journal, as an empty one).
mkdir Bridge.jnl
# Said when the plan opens, and again by the command's door.
printf 'box OK contains "Bridge.jnl of this plan is damaged (it is a folder, not a file)"\n%.0s' 1 2 >disconnect-folder.script
if "$winproj" --script disconnect-folder.script Bridge.mpp --run DisconnectProject >/dev/null 2>disconnect.err; then
    fail "a disconnect whose journal could not be written ended as done"
fi
rmdir Bridge.jnl
holds -F "winproj: DisconnectProject failed: The journal $KOVA_HOME/Bridge.jnl of this plan is damaged (it is a folder, not a file)" disconnect.err ||
    fail "the run does not say the disconnect was refused: $(cat disconnect.err)"
if grep -q 'script failure' disconnect.err; then fail "$(cat disconnect.err)"; fi
tr -d '\r' <Bridge.log | holds -F "The journal $KOVA_HOME/Bridge.jnl of this plan is damaged (it is a folder, not a file)" ||
    fail "the log does not name the journal: $(cat Bridge.log)"
[ "$(links)" = 1 ] || fail "a disconnect that could not be journaled was sent to Kova"
if KOVA_CRASH_AT=readonly:before-save "$winproj" --script disconnect.script Bridge.mpp --run DisconnectProject \
    >/dev/null 2>disconnect.err; then fail "a disconnect whose plan could not be saved ended as done"; fi
chmod u+w Bridge.mpp
[ "$(links)" = 0 ] || fail "Kova did not take the disconnect"
holds '^disconnected	project=BRIDGE$' Bridge.jnl || fail "the journal does not hold Kova's answer: $(cat Bridge.jnl)"
# A disconnect of another project or plan file in the journal is refused as damaged, and nothing is sent.
cp Bridge.jnl disconnect-journal
while IFS='|' read -r edit why; do
    sed "$edit" disconnect-journal >Bridge.jnl
    erp_state >erp-before.txt
    if "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule \
        >/dev/null 2>&1; then fail "a journal whose disconnect $why was taken"; fi
    tr -d '\r' <Bridge.log | holds -F "(line 2: the record disconnect $why)" ||
        fail "a journal whose disconnect $why is not refused as damaged: $(cat Bridge.log)"
    erp_state | diff -u erp-before.txt - || fail "a refused journal sent something"
done <<'EOF'
s/^\(disconnect\t.*\)=BRIDGE\t/\1=OFFICE\t/|names Kova Project OFFICE, and this plan is connected to BRIDGE
s/^\(disconnect\t.*\)=Bridge.mpp$/\1=Office.mpp/|names the plan file Office.mpp, not Bridge.mpp
EOF
cp disconnect-journal Bridge.jnl
# The synchronisation says so and stops: the plan is disconnected in Kova, and nothing else acts on it.
# Said when the plan opens (which leaves the journal for Disconnect), and again by the command's door.
printf 'box OK contains "no longer holds the link of this plan"\n%.0s' 1 2 >half-disconnected.script
if "$winproj" --script half-disconnected.script --transcript half-disconnected.transcript Bridge.mpp \
    --run SynchronizeBudgetSchedule --dump >half-disconnected.txt 2>half-disconnected.err; then
    fail "the synchronisation of a plan whose disconnect Kova took ended as done"
fi
tr -d '\r' <Bridge.log >half-disconnected.log
holds -i "script failure" half-disconnected.err && fail "the synchronisation did not stop at its message: $(cat half-disconnected.err)"
[ -s Bridge.jnl ] || fail "the stopped synchronisation dropped the journal"
holds -xF '   The disconnect from Kova Project BRIDGE of a run of this plan that was not saved was taken by Kova: Kova no longer holds the plan'"'"'s link, and the plan is still connected here. Choose Disconnect again to finish it; the plan is then saved without its connection.' \
    half-disconnected.log || fail "the next command does not say the disconnect is half done: $(cat half-disconnected.log)"
grep -q '^  "KovaProject" .*BRIDGE' half-disconnected.txt || fail "the next command disconnected the plan itself"
[ "$(links)" = 0 ] || fail "the next command linked the plan again"
{ echo 'box OK contains "no longer holds the link of this plan"'; cat disconnect.script; } >disconnect-again.script
"$winproj" --script disconnect-again.script Bridge.mpp --run DisconnectProject --dump >disconnected.txt ||
    fail "Disconnect again failed"
[ ! -e Bridge.jnl ] || fail "the journal is still there after Disconnect saved the plan"
if grep -q '^  "KovaProject" ' disconnected.txt; then fail "Disconnect again left the plan connected"; fi
echo "cut-off runs passed"
