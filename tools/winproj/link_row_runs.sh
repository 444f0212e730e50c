#!/usr/bin/env bash
# End to end: what Kova's External Schedule link of a connected plan holds, and what the commands say of it,
# through winproj and the ERP's database. 1: odd link rows (no file name, blanks, another plan file, this
# plan's file with an ownership outside 0 to 4) are refused with one text each, naming what Kova holds, by
# every command that checks the link; nothing is sent to Kova and the plan keeps its connection; Disconnect
# still removes this plan file's damaged link. A transfer the plan was saved asking for is not written into
# another plan file's link. 2: a Disconnect cut off without Kova's answer, and Kova cannot be asked whether
# it took it: every other command says that Kova could not be asked, never that it took it, and changes
# nothing; once Kova answers, the next command says what Kova holds.
# Usage: link_row_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
erp_state() {
    sqlite3 erp/DEMO.db "select * from external_schedule_link; select * from budget_line order by ce_id, seq_no;
        select * from charge_element order by ce_id; select count(*) from baseline"
}
kova_properties() { "$winproj" Bridge.mpp --dump | grep -E '^  "(Kova|Ownership)'; }

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null 2>connect.err ||
    fail "the scripted connect failed: $(cat connect.err)"
cp Bridge.mpp connected.mpp
cp erp/DEMO.db connected.db
fresh() { cp connected.mpp Bridge.mpp; cp connected.db erp/DEMO.db; rm -f Bridge.log Bridge.jnl; }

# 1. Odd rows. Each row is set in Kova's database as an ERP administrator might leave it; each command that
# checks the link must show exactly the refusal, send nothing and leave the plan connected as it was.
other_file="The Current Project is not linked to Kova. The connection is made with Other.mpp"
no_file="The Current Project is not linked to Kova. The connection is made with no plan file: Kova's External \
Schedule link to project BRIDGE, plan MAIN, charge element BR names none."
damaged() { # FILE OWNERSHIP
    echo "Kova's External Schedule link of $1 to project BRIDGE, plan MAIN, charge element BR is damaged: it holds \
the ownership $2, and an ownership is 0 to 4. Nothing is sent to Kova until an ERP administrator sets it (1: Kova \
owns the Charge Breakdown Structure and the budget quantities, 2: Microsoft Project owns them)."
}
command_script() { # MACRO REFUSAL
    case $1 in
    SynchronizeBudgetSchedule)
        printf 'click frmSyncOptions.cmdSync\nbox OK "%s"\nbox No contains "Would you like to view it now?"\n' "$2" ;;
    ConnectionDetails) printf 'box OK "%s"\n' "$2" ;;
    SaveBaseline)
        printf '%s\n' 'tick frmSaveBaseline.chkSaveKovaBaseline' 'choose frmSaveBaseline.optCreateKovaBaseline' \
            'type frmSaveBaseline.txtBaselineDescription "Odd row"' 'click frmSaveBaseline.cmdContinue'
        printf 'box OK "%s"\nbox No contains "Would you like to view it now?"\n' "$2" ;;
    DisconnectProject)
        printf 'box Yes "Disconnect the active MsP Project from Kova ?"\nbox OK "%s"\n' "$2"
        printf 'box No contains "Would you like to view it now?"\n' ;;
    esac
}
# ROW (the SQL that sets it) | REFUSAL; a damaged row of this plan's file is removed by Disconnect.
rows=(
    "update external_schedule_link set external_schedule = ''|$no_file"
    "update external_schedule_link set external_schedule = '   '|$no_file"
    "update external_schedule_link set external_schedule = 'Other.mpp'|$other_file"
    "update external_schedule_link set ownership = -1|$(damaged Bridge.mpp -1)"
    "update external_schedule_link set ownership = 7|$(damaged Bridge.mpp 7)"
    "update external_schedule_link set ownership = 5, external_schedule = 'Bridge'|$(damaged Bridge 5)"
    "update external_schedule_link set ownership = -2147483648|$(damaged Bridge.mpp -2147483648)"
)
fresh
kova_properties >properties-before.txt
for row in "${rows[@]}"; do
    sql=${row%%|*} refusal=${row#*|}
    for macro in SynchronizeBudgetSchedule ConnectionDetails SaveBaseline DisconnectProject; do
        fresh
        sqlite3 erp/DEMO.db "$sql"
        erp_state >erp-before.txt
        is_damaged=0
        case $refusal in *"is damaged"*) is_damaged=1 ;; esac
        if [ "$macro" = DisconnectProject ] && [ "$is_damaged" = 1 ]; then
            # This plan file's link, however damaged its ownership: Disconnect removes it.
            "$winproj" --script "$source/tools/winproj/testdata/disconnect.script" Bridge.mpp --run DisconnectProject \
                >odd.out 2>odd.err || fail "Disconnect of a link with a damaged ownership ($sql): $(cat odd.err)"
            [ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = 0 ] ||
                fail "Disconnect left the damaged link ($sql)"
            continue
        fi
        command_script "$macro" "$refusal" >odd.script
        "$winproj" --script odd.script --transcript odd.transcript Bridge.mpp --run "$macro" >odd.out 2>odd.err || true
        if holds 'script failure' odd.err; then fail "$macro with the row \"$sql\": $(cat odd.err)"; fi
        erp_state >erp-after.txt
        diff -u erp-before.txt erp-after.txt >erp.diff || fail "$macro with the row \"$sql\" changed Kova: $(cat erp.diff)"
        kova_properties >properties-after.txt
        diff -u properties-before.txt properties-after.txt >properties.diff ||
            fail "$macro with the row \"$sql\" changed the plan's connection: $(cat properties.diff)"
        # The damage is named in the synchronisation's log too.
        if [ "$macro" = SynchronizeBudgetSchedule ] && [ "$is_damaged" = 1 ]; then
            tr -d '\r' <Bridge.log | holds -xF "$refusal" || fail "the log does not name the damaged link: $(cat Bridge.log)"
        fi
    done
done

# A transfer to the plan, chosen in Connection Details and saved, is not written into another plan file's
# link that Kova holds by the next synchronisation: refused, and both sides stay as they were.
fresh
printf '%s\n' 'pick frmConnectionDetail.cmbOwnership "Transfer to MsP"' 'click frmConnectionDetail.cmdOK' \
    'box OK contains "Continue with Save ?"' 'box No contains "Would you like to view it now?"' >transfer.script
# The master data's run saves the plan with the transfer pending.
"$winproj" --script transfer.script Bridge.mpp --run ConnectionDetails --run SynchronizeMasterData \
    >transfer.out 2>transfer.err || fail "the transfer could not be chosen: $(cat transfer.err)"
sqlite3 erp/DEMO.db "update external_schedule_link set external_schedule = 'Other.mpp'"
erp_state >erp-before.txt
command_script SynchronizeBudgetSchedule "$other_file" >pending.script
"$winproj" --script pending.script Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null 2>pending.err || true
if holds 'script failure' pending.err; then fail "the pending transfer with another plan file's link: $(cat pending.err)"; fi
erp_state >erp-after.txt
diff -u erp-before.txt erp-after.txt >erp.diff || fail "the pending transfer was written into Other.mpp's link: $(cat erp.diff)"
"$winproj" Bridge.mpp --dump | holds '^  "OwnershipChBSAndBudgQty" number 4$' || fail "the plan no longer asks for the transfer"

# 2. A cut Disconnect that Kova cannot be asked about. Kova's link table is moved out of the way, so that
# Kova is reached but the one read of the link fails.
hide_links() { sqlite3 erp/DEMO.db "alter table external_schedule_link rename to links_away"; }
show_links() { sqlite3 erp/DEMO.db "alter table links_away rename to external_schedule_link"; }
not_asked="Whether Kova took it is not known: could not ask Kova ("
commands=(SynchronizeBudgetSchedule SynchronizeMasterData ConnectionDetails SaveBaseline TransferStandardCE
    BudgetLineDetails ConvertAssignmentsToTask InsertChargeElement ModifyChargeElementDetails DeleteChargeElement)
for cut in before-kova after-kova; do
    fresh
    # Cut after its journal record, before Kova removed the link; or once Kova removed it.
    if [ "$cut" = before-kova ]; then
        (KOVA_CRASH_AT=journal:disconnect "$winproj" --script "$source/tools/winproj/testdata/disconnect.script" \
            Bridge.mpp --run DisconnectProject; true) >/dev/null 2>&1 || true
    else
        (KOVA_ERP_END_AFTER_WRITE=1 "$winproj" --script "$source/tools/winproj/testdata/disconnect.script" \
            Bridge.mpp --run DisconnectProject; true) >/dev/null 2>&1 || true
    fi
    links=$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")
    [ "$cut" = before-kova ] && [ "$links" != 1 ] && fail "the Disconnect cut before Kova removed the link"
    [ "$cut" = after-kova ] && [ "$links" != 0 ] && fail "the Disconnect cut after Kova kept the link"
    [ -s Bridge.jnl ] && ! grep -q disconnected Bridge.jnl || fail "the cut Disconnect left no journal, or its answer"
    hide_links
    cp Bridge.mpp cut.mpp
    cp Bridge.jnl cut.jnl
    for macro in "${commands[@]}"; do
        printf 'box OK contains "%s"\n' "$not_asked" >not-asked.script
        status=0
        "$winproj" --script not-asked.script --transcript not-asked.transcript Bridge.mpp --run "$macro" \
            >not-asked.out 2>not-asked.err || status=$?
        [ "$status" = 1 ] || fail "$macro ($cut) with Kova not asked exited $status: $(cat not-asked.err)"
        if holds 'script failure' not-asked.err; then fail "$macro ($cut): $(cat not-asked.err)"; fi
        grep -q "^winproj: $macro failed: A Disconnect of this plan from Kova Project BRIDGE was cut off before Kova's answer was recorded" \
            not-asked.err || fail "$macro ($cut) did not say on stderr why it stopped: $(cat not-asked.err)"
        if holds -i 'taken by Kova\|: Kova took it' not-asked.transcript Bridge.log; then
            fail "$macro ($cut) says Kova took the Disconnect it could not ask about: $(grep -i "taken by Kova\|: Kova took it" not-asked.transcript Bridge.log)"
        fi
        cmp -s cut.mpp Bridge.mpp && cmp -s cut.jnl Bridge.jnl || fail "$macro ($cut) changed the plan or its journal"
    done
    show_links
    [ "$(sqlite3 erp/DEMO.db "select count(*) from external_schedule_link")" = "$links" ] || fail "Kova's link changed ($cut)"
    # Kova answers again: the next command says what it holds.
    if [ "$cut" = before-kova ]; then
        "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule \
            >answered.out 2>&1 || fail "the synchronisation once Kova answers: $(tail -n 5 answered.out)"
        tr -d '\r' <Bridge.log | holds "Kova still holds the External Schedule link of Bridge.mpp to project BRIDGE, plan MAIN, charge element BR: Kova did not take it, and the plan stays connected." ||
            fail "the log does not say that Kova still holds the link: $(cat Bridge.log)"
    else
        printf 'box OK contains "no longer holds the link of this plan: a Disconnect of it was taken by Kova"\n' >taken.script
        status=0
        "$winproj" --script taken.script Bridge.mpp --run SynchronizeBudgetSchedule >answered.out 2>&1 || status=$?
        [ "$status" = 1 ] || fail "the synchronisation after a Disconnect Kova took exited $status: $(cat answered.out)"
        if holds 'script failure' answered.out; then fail "once Kova answers: $(cat answered.out)"; fi
    fi
done
echo "link rows: all cases passed"
