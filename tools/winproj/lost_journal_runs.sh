#!/usr/bin/env bash
# End to end, as a table: a run cut off after it wrote to Kova, whose journal is then lost (removed) or set
# aside by grantry --mend-journal (the journal of another plan file, or with records naming another Kova
# plan, as the refusal of every command asks). Nothing tells the next command what that run did, so each
# difference it can leave between Kova and the plan is named in the plan's log, with what the plan asks for
# instead, and nothing is detached, doubled or overwritten unseen.
# Each row: ROW START CUT POINT JOURNAL NEXT, then what the log of the next command (after the mend, where
# the journal was set aside) must say, and what Kova and the plan must still hold.
# - sync-other-file: a synchronisation linked a new waiting line of Kova's (REBAR 9 of BR21) and was cut
#   off; an ERP user adds an element; after the mend's mark the next synchronisation names the line, which
#   waits in Kova again and comes into the plan once, and the element Kova holds that the plan does not.
# - transfer-lost, transfer-other-plan: the transfer of the ownership to the plan, cut once Kova took it;
#   the ownership Kova's link holds and the plan's are named, neither is changed.
# - baseline-other-file: Save Baseline cut once Kova made its baseline; the baseline the plan does not
#   record is named, and the plan records none; baseline-recorded-other-file: the same where the plan
#   records an earlier one, which it keeps.
# - disconnect-other-file: Disconnect cut before Kova was asked; Kova still holds the link, and the log
#   says the plan stays connected. disconnect-taken-other-file: cut once Kova removed the link; the plan
#   still records its connection, and the log names both.
# - connect-other-plan: Connect Project cut once Kova made its link, the journal's records then naming
#   another Kova plan: Connect Project asked again refuses the journal as every command does, and once it is
#   mended, the connect refused by Kova names the link Kova holds of the plan file.
# Usage: lost_journal_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
work=$(mktemp -d)
home=$KOVA_HOME
trap 'rm -rf "$home"; [ -n "${KOVA_KEEP_CASES:-}" ] || rm -rf "$work"' EXIT
[ -z "${KOVA_KEEP_CASES:-}" ] || echo "the rows are kept in $work"
# A plan opened with a journal beside it shows a box first: the planner answers it.
export WINPROJ_PROGRAM=$winproj
opens="$source/tools/winproj/planner-opens.sh"

copy_home "$KOVA_HOME" "$work/fresh"
"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
copy_home "$KOVA_HOME" "$work/connected"
# A new line waits in Kova, which a synchronisation reads and links in the plan's name.
copy_home "$KOVA_HOME" "$work/waiting"
sqlite3 "$work/waiting/erp/DEMO.db" "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
    update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2,
    external_schedule = ''; insert into budget_line select * from t;"

sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >"$work/plan-owned.script"
printf 'click frmSaveBaseline.cmdCancel\nbox No contains "Would you like to view it now?"\n' >"$work/baseline-cancel.script"
sed '/^saveas "Bridge.mpp"$/a box Yes contains "already exists. Do you want to replace it?"' \
    "$data/demo-connect.script" >"$work/connect-again.script"

# The commands, as the planner asks for them (run in the row's folder).
command_of() { # NAME
    case $1 in
    sync) "$opens" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule ;;
    transfer) "$opens" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule ;;
    baseline) "$opens" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline ;;
    baseline-cancel) "$opens" --script "$work/baseline-cancel.script" Bridge.mpp --run SaveBaseline ;;
    disconnect) "$opens" --script "$source/tools/winproj/testdata/disconnect.script" Bridge.mpp --run DisconnectProject ;;
    connect) "$opens" --script "$data/demo-connect.script" --run ConnectProject ;;
    connect-again) "$opens" --script "$work/connect-again.script" --run ConnectProject ;;
    esac
}
erp_sum() { sqlite3 erp/DEMO.db .dump | sha256sum | cut -d' ' -f1; }
property() { "$winproj" Bridge.mpp --dump | awk -v name="\"$1\"" '/^properties/ {p = 1; next} p && $1 == name {print $3}'; }
link_ownership() { sqlite3 erp/DEMO.db "select ownership from external_schedule_link where external_schedule = 'Bridge.mpp'"; }

failures=0
row_fail() { echo "FAIL $row: $*"; failures=$((failures + 1)); }
# Whether the log of the next command holds TEXT as a line of its own, or does not hold TEXT at all.
says() { grep -qxF -- "$1" next.log || row_fail "the log does not say \"$1\": $(cat next.log)"; }
says_not() { ! grep -qF -- "$1" next.log || row_fail "the log says \"$1\": $(cat next.log)"; }
lost="the records of a run of this plan that was not saved were lost, so nothing tells whether that run"

run_row() { # ROW START CUT POINT JOURNAL NEXT
    row=$1
    local start=$2 cut=$3 point=$4 journal=$5 next=$6 dir="$work/row-$1" rc=0
    copy_home "$work/$start" "$dir"
    cd "$dir" && export KOVA_HOME="$dir"
    case $point in
    write:*) KOVA_ERP_END_AFTER_WRITE=${point#write:} command_of "$cut" >cut.out 2>&1 || rc=$? ;;
    *) KOVA_CRASH_AT=$point command_of "$cut" >cut.out 2>&1 || rc=$? ;;
    esac
    [ "$rc" = 137 ] && [ -e Bridge.jnl ] || { row_fail "the run was not cut off with a journal: exit $rc: $(tail -n 3 cut.out)"; return 1; }
    # What an ERP user did meanwhile.
    [ -z "${MEANWHILE:-}" ] || "$erp" change DEMO "$MEANWHILE" >meanwhile.out 2>&1 || row_fail "kova-erp: $(cat meanwhile.out)"
    case $journal in
    lost) rm Bridge.jnl ;;
    other-file) sed -i '1s/plan=Bridge\.mpp/plan=Office.mpp/' Bridge.jnl ;;
    other-plan) sed -i '2,$s/\tplan=MAIN\(\t\|$\)/\tplan=ALT\1/' Bridge.jnl ;;
    esac
    if [ "$journal" != lost ]; then
        # Every command refuses it, writes nothing to Kova and points to the mend.
        local before
        before=$(erp_sum)
        rm -f Bridge.log
        command_of "$next" >refused.out 2>&1 && row_fail "the command went on with the journal: $(tail -n 3 refused.out)"
        grep -qF "grantry --mend-journal" refused.out || row_fail "the refusal names no mend: $(tail -n 3 refused.out)"
        [ "$(erp_sum)" = "$before" ] || row_fail "the refused command wrote to Kova"
        printf 'yes\n' | "$KOVA_HOME/kova/Grantry.exe" --mend-journal Bridge.mpp >mend.out 2>&1 ||
            row_fail "the mend failed: $(tail -n 3 mend.out)"
        grep -qP '^records-lost\t' Bridge.jnl 2>/dev/null || row_fail "the mend left no mark that records were lost"
    fi
    rm -f Bridge.log
    command_of "$next" >next.out 2>&1 || :
    tr -d '\r' <Bridge.log >next.log 2>/dev/null || : >next.log
}

printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "add", "id": "BR23", "description": "Bearings and joints",
  "type": 4, "parent": "BR20", "obs": "CONS-S", "start": "2025-03-03 08:00", "finish": "2025-05-30 17:00"}]}\n' >"$work/element-added.json"
MEANWHILE="$work/element-added.json" run_row sync-other-file waiting sync write:2 other-file sync && {
    grep -qF "Budget line 9 of Charge Element BR21 (cost object REBAR) is linked to this plan in Kova and no line of the plan holds it; the records of the run that may have made it were lost" next.log ||
        row_fail "the log does not name line 9: $(cat next.log)"
    # The element an ERP user added meanwhile is Kova's structure otherwise than the plan's.
    says "   The Charge Breakdown Structure Kova holds differs from the plan's; $lost changed it. The plan asks for its own where it owns the structure, which the synchronization sends; else it takes Kova's. What Kova holds otherwise:"
    says "   Charge Element BR23 (\"Bearings and joints\"): in Kova, not in the plan"
    says_not "The ownership of the Charge Breakdown Structure"
    # It waited in Kova again and came into the plan, once.
    [ "$(sqlite3 erp/DEMO.db "select schedule_link || ' ' || external_schedule from budget_line where ce_id = 'BR21' and seq_no = 9")" = "3 Bridge.mpp" ] ||
        row_fail "Kova's line 9 is not linked to the plan"
    [ "$("$winproj" Bridge.mpp --dump | awk -f "$source/tools/winproj/held-lines.awk" | awk '$2 == "BR21_1_9"' | wc -l)" = 1 ] ||
        row_fail "the plan does not hold line 9 once"
}
run_row transfer-lost connected transfer write:1 lost sync && {
    says "   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of Bridge.mpp holds the ownership of MsProject, the plan records that of Kova. A run of this plan that was not saved and left no journal, another copy of the plan or an ERP user may have changed it in Kova. The plan asks for the ownership of Kova: nothing is synchronized until the two agree (choose the transfer in Connection Details)."
    [ "$(link_ownership)" = 2 ] && [ "$(property OwnershipChBSAndBudgQty)" = 1 ] ||
        row_fail "an ownership was changed: Kova $(link_ownership), the plan $(property OwnershipChBSAndBudgQty)"
}
run_row transfer-other-plan connected transfer write:4 other-plan baseline-cancel && {
    says "   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of Bridge.mpp holds the ownership of MsProject, the plan records the ownership of Kova; $lost transferred it. The plan asks for the ownership of Kova: nothing is synchronized until the two agree (choose the transfer in Connection Details)."
    [ "$(link_ownership)" = 2 ] && [ "$(property OwnershipChBSAndBudgQty)" = 1 ] ||
        row_fail "an ownership was changed: Kova $(link_ownership), the plan $(property OwnershipChBSAndBudgQty)"
}
run_row baseline-other-file connected baseline write:1 other-file baseline-cancel && {
    says "   Kova baseline 3 \"Demo baseline\" is above the Kova baselines of the plan, which records none; $lost made it. The plan keeps recording none; choose Save Baseline if one is still wanted."
    says_not "The ownership of the Charge Breakdown Structure"
    [ "$(property KovaBaseline)" = 0 ] || row_fail "the plan records Kova baseline $(property KovaBaseline)"
}
# The plan records Kova baseline 3 from a whole Save Baseline; a second one is cut once Kova made 4.
copy_home "$work/connected" "$work/baselined"
(cd "$work/baselined" && KOVA_HOME=$PWD command_of baseline >baselined.out 2>&1) || fail "the whole Save Baseline failed"
run_row baseline-recorded-other-file baselined baseline write:1 other-file baseline-cancel && {
    says "   Kova baseline 4 \"Demo baseline\" is above the Kova baseline 3 the plan records; $lost made it. The plan keeps Kova baseline 3; choose Save Baseline if one is still wanted."
    says_not "Kova baseline 2 "
    [ "$(property KovaBaseline)" = 3 ] || row_fail "the plan records Kova baseline $(property KovaBaseline)"
}
run_row disconnect-other-file connected disconnect journal:disconnect other-file sync && {
    says "   A disconnect is among the records set aside with the journal of a run of this plan that was not saved, and Kova still holds the External Schedule link of Bridge.mpp to Kova Project BRIDGE (plan MAIN, charge element BR): Kova did not take it, and the plan stays connected. Choose Disconnect if it is still wanted."
    [ -n "$(link_ownership)" ] || row_fail "Kova's link is gone"
}
run_row disconnect-taken-other-file connected disconnect write:1 other-file sync && {
    says "   The plan records its connection to Kova Project BRIDGE (plan MAIN, charge element BR), and Kova holds no External Schedule link of Bridge.mpp to it; $lost disconnected it. The plan asks for that connection: nothing is synchronized while Kova holds no link of it."
    says_not "Kova did not take it"
    [ "$(property KovaProject)" = '"BRIDGE"' ] || row_fail "the plan's connection was changed: $(property KovaProject)"
}
run_row connect-other-plan fresh connect write:1 other-plan connect-again && {
    grep -qF "the record connect names the Kova plan ALT of Kova Project BRIDGE, and Kova links this plan file to its plan MAIN" refused.out ||
        row_fail "Connect Project did not refuse the journal as another Kova plan's: $(tail -n 3 refused.out)"
    says "   Kova holds an External Schedule link of Bridge.mpp to Kova Project BRIDGE (plan MAIN, charge element BR), and this plan records no connection: a connect of a plan file of this name made it, a run of this plan that was not saved and whose journal is gone, or another plan file's. The link stays as Kova holds it: the plan was never saved connected, and nothing tells the link for this plan's. The plan asks for a new connection, which Kova refuses while it holds that link: an ERP administrator removes it (kova-erp unlink) where it is not another plan file's."
    [ "$(link_ownership)" = 1 ] || row_fail "Kova's link was changed: $(link_ownership)"
}
cd "$work"
[ "$failures" = 0 ] || fail "$failures failure(s) above"
echo "lost journal runs passed"
