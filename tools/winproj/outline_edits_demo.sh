#!/usr/bin/env bash
# End to end: the connected demo plan Bridge.mpp edited at winproj's prompt as planners keep their
# outlines, with the ownership of the structure passed to the plan, to the ERP and back.
#  1. The plan owns the structure; Design is collapsed. Construction (row 4 of the view) is changed in
#     the dialog: Construction takes the new description, and no other task changes. Then Structural
#     design, which holds budget-line subtasks, takes a new description: the type rules look at child
#     elements only. The structure sent to the ERP holds both, once each.
#  2. An element derived from a standard one (no code yet) gets a child; the first synchronisation
#     brings the parent's code, which the child then names, and the next one files the child under it.
#  3. Permits is marked for deletion; the ownership goes to the ERP: the mark is dropped and logged, and
#     when the ownership comes back to the plan the ERP keeps Permits.
#  4. The ERP owning again, an own summary task "Group" holds Structural design inside Design; the ERP
#     moves Structural design under Construction and removes Design, and the plan deletes removed
#     elements' tasks: Structural design keeps its task and both budget lines, Group stays.
# Usage: outline_edits_demo.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"

# A session at the prompt, its input on stdin; its output and transcript kept under NAME.
session() { # NAME
    "$winproj" --transcript "$1.transcript" Bridge.mpp >"$1.out" || fail "session $1 failed: $(tail -n 5 "$1.out")"
    if grep -E '! |is not allowed|is not valid' "$1.out" "$1.transcript" >&2; then fail "session $1 met a refusal"; fi
    return 0
}
# The ERP's element: "parent|description".
element() { sqlite3 erp/DEMO.db "select parent_ce_id || '|' || description from charge_element
    where project_id = 'BRIDGE' and plan_id = 'MAIN' and trim(ce_id) = '$1'"; }
# The plan's task holding the code, as "level name".
task_of() { "$winproj" Bridge.mpp --dump | awk -v code="$1" '
    /^  [0-9]+ uid / { level = $5; name = $0; sub(/^[^"]*"/, "", name); sub(/"$/, "", name) }
    $0 == "    Text1 \"" code "\"" { print level " " name }'; }
sync_structure() { # NAME: synchronises the structure only, at the prompt
    printf '%s\n' 'menu 5.5' 'untick chkSynBudgetSchedule' 'click cmdSync' 'No' 'quit' | session "$1"
}
transfer() { # WHERE NAME: "Kova" or "MsP"; the transfer confirmed at the synchronisation
    printf '%s\n' "pick frmConnectionDetail.cmbOwnership \"Transfer to $1\"" 'click frmConnectionDetail.cmdOK' \
        'box OK contains "Continue with Save ?"' 'untick frmSyncOptions.chkSynBudgetSchedule' \
        'click frmSyncOptions.cmdSync' 'box Yes contains "Proceed with synchronization"' \
        'box No contains "Would you like to view it now?"' >"$2.script"
    "$winproj" --script "$2.script" --transcript "$2.transcript" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule >/dev/null || fail "the transfer to $1 failed: $(tail -n 5 "$2.transcript")"
}

transfer MsP to-plan

# 1. Construction below a collapsed Design, then Structural design with its budget lines.
printf '%s\n' 'collapse 3' 'select 4' 'toolbar 2' 'type txtChargeElementDesc "Construction phase"' 'click cmdOK' \
    'select 4' 'toolbar 2' 'type txtChargeElementDesc "Structural design and drawings"' 'click cmdOK' \
    'save' 'quit' | session modify
[ "$(task_of BR20)" = "2 Construction phase" ] || fail "Construction is not changed: $(task_of BR20)"
[ "$(task_of BR11)" = "3 Structural design and drawings" ] || fail "Structural design is not as changed: $(task_of BR11)"
[ "$(task_of BR12)" = "3 Permits" ] || fail "Permits changed: $(task_of BR12)"
sync_structure modify-sync
grep -q 'sent twice' Bridge.log && fail "the synchronisation sent an element twice: $(grep 'sent twice' Bridge.log)"
[ "$(element BR20)" = "BR|Construction phase" ] || fail "the ERP's BR20 is $(element BR20)"
[ "$(element BR11)" = "BR10|Structural design and drawings" ] || fail "the ERP's BR11 is $(element BR11)"

# 2. A derived element below Construction (the last row of its subtree is 18), and a child below it.
printf '%s\n' 'select 10' 'toolbar 1' 'Yes' 'tick chkDerive' 'focus cmbStandardChargeElement' \
    'pick cmbStandardChargeElement "WP.BUILD . Construction work package"' 'click cmdOK' \
    'select 19' 'toolbar 1' 'Yes' 'type txtChargeElementID "br25"' 'type txtChargeElementDesc "Deck formwork"' \
    'click cmdOK' 'save' 'quit' | session derive
[ "$(task_of BR25)" = "4 Deck formwork" ] || fail "the derived element's child is not below it: $(task_of BR25)"
sync_structure derive-sync-1
derived=$(sqlite3 erp/DEMO.db "select trim(ce_id) from charge_element where project_id = 'BRIDGE'
    and description = 'Construction work package'")
[ -n "$derived" ] || fail "the derived element is not in the ERP"
sync_structure derive-sync-2
[ "$(element BR25)" = "$derived|Deck formwork" ] || fail "the ERP's BR25 is $(element BR25), not below $derived"

# 3. Permits marked for deletion, then the ownership to the ERP and back.
printf '%s\n' 'select 8' 'toolbar 3' 'Yes' 'save' 'quit' | session mark
dump=$("$winproj" Bridge.mpp --dump)
grep -q 'Flag4 true' <<<"$dump" || fail "Permits is not marked"
transfer Kova to-erp
dump=$("$winproj" Bridge.mpp --dump)
grep -q 'Flag4 true' <<<"$dump" && fail "a mark for deletion outlived the transfer to Kova"
grep -q 'Mark for deletion dropped, .*: Task ID 8, Kova CE BR12, Permits' Bridge.log ||
    fail "the dropped mark is not logged"
transfer MsP back-to-plan
[ "$(element BR12)" = "BR10|Permits" ] || fail "the ERP lost Permits: $(element BR12)"
transfer Kova to-erp-again

# 4. Structural design below an own summary task inside Design; the ERP moves it out and removes Design.
printf '%s\n' 'add "Group" 4' 'indent 5' 'outline' 'save' 'quit' | session group
[ "$(task_of BR11)" = "4 Structural design and drawings" ] || fail "Structural design is not below Group"
cat >changes.json <<'JSON'
{"project": "BRIDGE", "plan": "MAIN", "changes": [
  {"op": "change", "id": "BR11", "parent": "BR20"}, {"op": "remove", "id": "BR10"}]}
JSON
"$erp" change DEMO changes.json >/dev/null || fail "kova-erp could not change the structure"
printf '%s\n' 'tab frmConnectionDetail.tsrConnectionDetails #3' 'tick frmConnectionDetail.ChkDeleteKovaCETask' \
    'click frmConnectionDetail.cmdOK' 'click frmSyncOptions.cmdSync' \
    'box No contains "Would you like to view it now?"' >delete.script
"$winproj" --script delete.script --transcript delete.transcript Bridge.mpp --run ConnectionDetails \
    --run SynchronizeBudgetSchedule --dump >delete.txt || fail "the synchronisation failed: $(tail -n 5 delete.transcript)"
tr -d '\r' <Bridge.log >delete.log
grep -q 'FAILURE' delete.log && fail "the synchronisation logged a failure: $(grep FAILURE delete.log)"
linked=$(sqlite3 erp/DEMO.db "select group_concat(seq_no || ':' || schedule_link, ' ') from budget_line
    where project_id = 'BRIDGE' and plan_id = 'MAIN' and ce_id = 'BR11' order by seq_no")
[ "$linked" = "1:3 2:3" ] || fail "the ERP's BR11 lines are not both linked to the plan: $linked"
rows=$(sed -n 's/^  [0-9]* uid [0-9]* level \([0-9]*\) "\(.*\)"$/\1 \2/p' delete.txt)
grep -A 2 '^3 Structural design and drawings$' <<<"$rows" | grep -c '^4 Engineering hour$' | holds '^2$' ||
    fail "Structural design did not keep its two budget lines: $rows"
[ "$(grep -c '^1 Group$' <<<"$rows")" = 1 ] || fail "the own summary task Group is lost: $rows"
[ "$(task_of BR11)" = "3 Structural design and drawings" ] || fail "Structural design is not below Construction"
echo "outline edits demo passed"
