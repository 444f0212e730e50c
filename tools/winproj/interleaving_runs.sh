#!/usr/bin/env bash
# End to end, differential: a run cut off (killed at a named point or after a write to the ERP, or its
# plan's save failing), then what users do before the next run, then the next command; and beside it
# the same row uncut: the same start, the command run whole, the same in-between action and the same next
# command. The measure of the recovery is the uncut run: the normalised plan and ERP states of both
# sides are compared (interleaving-state.sh says what is normalised and why), and a difference passes
# only where a line of the cut side's logs that the uncut side's logs lack names it, no line is lost, and
# no line is held twice on one side and once on the other (named or not). Every row is measured: the table
# counts the rows compared, those whose journal was still there after the command that finishes
# ("pending") and those that could not be measured ("no measure"); each of the last two fails its row.
#
# The rows ("ROW@POINT+ACTION>NEXT"): ROW the command cut off (rebar, survey, sync, connect, baseline,
# transfer, planowns, disconnect, typed: see prepare_*); POINT each named point and ERP write on its way;
# ACTION one of the in-between actions below; NEXT the same command again, a synchronisation, Save
# Baseline cancelled, or a synchronisation and then "Demo baseline" asked for on purpose in the same
# process (baselines: Save Baseline's log replaces the synchronisation's there, which is read from the
# same process run on a copy of the folder and stopped as Save Baseline starts). The in-between actions:
# - nothing;
# - every integration command: Connect Project, Connection Details, Synchronize Master Data, Save
#   Baseline (another description), Synchronize, Disconnect, About, the toolbar's Insert, Modify and
#   Delete Charge Element and Transfer Standard Charge Elements, the budget-line dialog and browser,
#   Convert Assignments (cmd-*);
# - the planner's edits: a line's quantity and its cost object, a new line (on another element, of
#   another cost type, the same line again), a removed line, Save As, a copy of the plan that synchronises
#   first, a new plan saved over the plan (plan-*, other-*, same-again, copy-syncs, new-plan-over);
# - every kind of ERP change: a line's quantity, its link, its removal (the lines the run made), an
#   element added, moved, removed, a like line linked to the plan, waiting, or linked to another plan
#   file (with the values the run sent), another plan file connected after an ERP administrator removed
#   the link (erp-*, kova-deletes); the selection also cuts every create before its answer with a like
#   line linked to the plan and to another plan file;
# - the journal lost, damaged, of another plan file or of another Kova plan (journal-*).
# Beside the comparison, on the cut side:
# - the plan opens;
# - every line the plan holds is held once and is a line Kova links to the plan, of the element it sits
#   under, with its cost type and cost object (what the uncut side breaks as well, as a cost object the
#   planner typed over a linked line before it was sent, is the ordinary path's: left out);
# - every ERP line the cut run made or linked is held by the plan, waits, or is named by the log; none
#   is left linked to the plan and held by no line of it (but where the plan was replaced or the journal
#   lost: nothing can tell then which lines the cut run made; and where the uncut side leaves the same line
#   so, after the planner's own doing: a line taken off the plan before the next synchronisation, a
#   Disconnect and then a new plan connected over the file);
# - a line the planner typed in the meantime ends linked in Kova with its own cost type and cost object,
#   or waits, or is named in the log, and never detached;
# - a line the log says a task "now holds" is held by that task;
# - no baseline and no charge element exists twice;
# - a damaged journal, or another plan file's or Kova plan's, stops the next command before it writes to
#   the ERP; the planner then takes the way on the refusal names (grantry --mend-journal, answered yes)
#   and asks for the refused command again, which is compared with the uncut side's.
# Where an ERP user's change is for the line (or lines) the run makes and the cut run had not made it,
# nothing was changed on the cut side: its measure is the uncut side with nothing done in between; so too
# where a command in between was refused until a Disconnect Kova took is finished (it says so, and did
# nothing), where the planner's edit is of the line a synchronisation brings in and the cut run had
# not brought it in (there is no such line to edit), and where Kova kept the ownership of a transfer the
# cut run asked for, as the log says, so that the planner's edit in the budget-line browser is refused
# (its quantity disabled) or the planner declines an element's insert when told Kova owns the structure.
# Where the journal was lost or a new plan saved over the plan, the rows are compared as every row is
# (only the check that each line the cut run made is held or named is left out: nothing tells those lines
# from others). A new plan saved over the plan beside the cut run's journal is not the plan the journal was
# written for: nothing of the journal is finished on it, and its log names what the cut run left in Kova
# and that what it had not sent is never sent (no plan holds it), which names a line only the uncut run sent.
# A cut connect Kova took is not completed on such a plan without the planner's word: once a command found
# the plan saved since the cut, Connect Project asks whether the plan takes Kova's connection, and the
# scripts answer no question (the connection kept, below); a cut connect Kova never took left nothing in
# Kova, and the new plan is connected anew, measured by a connect begun and cancelled (uncut_start's
# "unsaved"), as the uncut run's whole connect would refuse it. Where a cut connect left the plan not connected, the planner connects it again and asks
# again for the next command it refused (not where the planner's own doing left it so: a Disconnect after
# the in-between command completed the connect, as the plan's opening does, or a new plan saved over it;
# that stands, as on the uncut side). A Connect Project asked again after the in-between command completed
# the cut one is measured by one asked again after a whole connect. A cut connect that the next command
# completes reads Kova as it is then: where an ERP user changed the structure or put a line to waiting in
# between, the plan was first connected after that change, and the measure is the change, then one whole
# connect, then the next command (uncut_start). An in-between command refused because the plan is not
# connected (a connect Kova never took, or a copy of a plan never saved connected) did nothing, as the
# planner is told: its measure is the uncut side with nothing done in between. Where finishing a cut
# connect asks whether the link Kova holds of the plan's file name is this plan's, the planner answers Yes,
# but No where another plan file of that name connected in between (the planner knows it); the plan then
# stays without a connection, its journal beside it by design, and the row is measured as its log says. A
# Connect Project refused because Kova holds a link of the plan's file name that nothing of the plan can
# show to be its own (its journal lost or set aside, or a new plan saved over it) goes on the way left: an
# ERP administrator removes that link (kova-erp unlink), then Connect Project.
# Where the next command left the journal (it refused, as a
# synchronisation of a plan not connected does, or the user cancelled Save Baseline before the plan was
# saved), and where a transfer of the ownership was cut before Kova took it and the log says to choose it
# again, the planner goes on with the command that finishes it (finish_cmd), and so does the uncut side;
# the row is then compared after it. Where a
# synchronisation was cut and the next command is Save Baseline, what the cut run had not yet sent waits
# for the next synchronisation (where the plan was disconnected in between, or Kova's plan connected to
# another plan file, for none: no synchronisation of it comes): the ERP's schedule dates are left out of
# that comparison, and a plan line waiting on the cut side that the uncut side holds linked passes, as
# does an ERP line the plan let go of that the cut run had not yet unlinked (and the cut side's plan holds
# none of);
# so too where the next synchronisation failed on both sides. The uncut side is the same user story: where
# the cut process alone held something the user did (rebar's REBAR 12, typed in the process that is cut off
# and never saved), it starts from the run of the plan as saved; a retried Connect Project is measured by one
# whole connect (asked again after a whole one it is refused), and its new plan saved over the file keeps
# nothing typed (uncut_start).
#
# CI runs a fixed selection that reaches every cut point, every in-between action and every next command
# (it fails when one is reached by no row); KOVA_INTERLEAVING=all runs the whole cross. ROW=NAME runs one
# row (its folders kept in the printed folder), KOVA_CASES=REGEX the rows whose line "ID ROW POINT ACTION
# NEXT ..." matches, KOVA_SAMPLE=N[:SEED] N rows of those drawn with the seed (KOVA_INTERLEAVING=all
# KOVA_SAMPLE=500 a sample of the whole cross); KOVA_TEST_JOBS rows at a time (6), each in a machine folder of
# its own. Each uncut side keeps what it printed in uncut/SIDE.out, and a try whose state could not be read
# whole its folder (uncut/SIDE.try-N) beside the work folder (kept with KOVA_KEEP_CASES set).
# Usage: interleaving_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
. "$source/tools/winproj/interleaving-state.sh"
data="$source/testdata"
# A plan opened with a cut run's journal beside it shows a box as it opens: the planner answers it.
export WINPROJ_PROGRAM=$winproj
winproj="$source/tools/winproj/planner-opens.sh"
work=$(mktemp -d)
[ -z "${ROW:-}" ] || KOVA_KEEP_CASES=1
trap 'rm -rf "$KOVA_HOME"; [ -n "${KOVA_KEEP_CASES:-}" ] || rm -rf "$work"' EXIT
export winproj erp data work held_awk="$source/tools/winproj/held-lines.awk" plan_awk="$source/tools/winproj/plan-state.awk"
export -f erp_read state compare_states

# Each row runs in a copy of the machine folder (copy_home, demo_machine.sh), its registry pointed at the
# copy: rows that run at the same time never read or write one another's files there.
export -f hex_of copy_home
copy_home "$KOVA_HOME" "$work/fresh"
"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
"$winproj" Bridge.mpp --dump >"$work/connected.txt" || fail "the connected plan does not open"
rowof() { awk -v name="$1" '$4 == "level" && index($0, "\"" name "\"") && !found {print $1; found = 1}' "$work/connected.txt"; }
foundations=$(rowof Foundations) permits=$(rowof Permits) superstructure=$(rowof Superstructure)
[ -n "$foundations" ] && [ -n "$permits" ] && [ -n "$superstructure" ] || fail "the demo plan lacks its elements"
export foundations permits superstructure

# The scripts of the rows and of the next commands.
sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >"$work/plan-owned.script"
{
    echo 'pick frmKovabdglines.cmbCostObj "MAT.REBAR Reinforcing steel"'
    echo 'type frmKovabdglines.txtBudgetQuantity "12"'
    echo 'click frmKovabdglines.cmdOK'
    cat "$work/plan-owned.script"
} >"$work/rebar.script"
cp "$source/tools/winproj/testdata/survey-line.script" "$work/survey.script"
cp "$data/demo-budget-sync-netchange.script" "$work/sync.script"
printf 'click frmSaveBaseline.cmdCancel\nbox No contains "Would you like to view it now?"\n' >"$work/baseline.script"

# The rows. rebar: the plan owns the quantities, REBAR 12 typed under Foundations in the budget-line
# dialog, then a synchronisation. survey: the ERP owns, SURVEY of Permits unassigned and a new SURVEY 9
# assigned in the dialog. sync: the ERP owns, a new REBAR line waits in the ERP and comes in.
prepare_rebar() {
    "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule >/dev/null || fail "the quantities could not pass to the plan"
}
prepare_survey() {
    printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits" | "$winproj" Bridge.mpp >/dev/null ||
        fail "the assignment could not be removed"
}
prepare_sync() {
    sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
        update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2,
        external_schedule = ''; insert into budget_line select * from t;"
}
prepare_connect() { :; }
prepare_baseline() { :; }
prepare_transfer() { :; }
prepare_planowns() { # the plan owns the structure; a new work package typed, a task renamed
    prepare_rebar
    "$winproj" Bridge.mpp <"$data/demo-sync-plan-edits.txt" >/dev/null || fail "the plan could not be edited"
}
# Connecting a new plan again where a cut-off connect left Bridge.mpp replaces that file: Yes to the question.
sed '/^saveas "Bridge.mpp"$/a box Yes contains "already exists. Do you want to replace it?"' \
    "$data/demo-connect.script" >"$work/connect-again.script"
# Beside a cut connect's journal, the connect's door (the new plan saved over the file) may ask whether the
# link Kova holds of the file name is this plan's: answered as at the opening (planner-opens.sh); and, on a
# plan saved since the cut connect, whether this plan takes that connection (act says how).
connect_cmd() {
    if [ -e Bridge.mpp ] && [ -n "${KOVA_PLANNER_LINK_ANSWER:-}" ]; then
        sed -e "/already exists. Do you want to replace it?\"\$/a maybe box $KOVA_PLANNER_LINK_ANSWER contains \"Kova holds a connection of a plan file named\"" \
            -e "/^click frmConnectProject.cmdConnectProject\$/a maybe box ${KOVA_PLANNER_SAVED_ANSWER:-Yes} contains \"another plan may have been saved over it\"" \
            "$work/connect-again.script" >connect-again-asked.script
        "$winproj" --script connect-again-asked.script --run ConnectProject
    elif [ -e Bridge.mpp ]; then
        "$winproj" --script "$work/connect-again.script" --run ConnectProject
    else
        "$winproj" --script "$data/demo-connect.script" --run ConnectProject
    fi
}
baseline_cmd() { "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline; }
# Where the plan owns the structure already (the transfer was carried out, by a whole run or by the
# recovery of a cut one), Connection Details offers no transfer to choose: the planner synchronises, as
# the recovery's log says ("The transfer need not be chosen again").
transfer_cmd() {
    local out rc=0
    out=$("$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule 2>&1) || rc=$?
    printf '%s\n' "$out"
    [ "$rc" != 0 ] && grep -qF 'cmbOwnership has no entry "Transfer to MsP"' <<<"$out" || return "$rc"
    "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule
}
planowns_cmd() { "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
cp "$source/tools/winproj/testdata/disconnect.script" "$work/disconnect.script"
prepare_disconnect() { :; }
disconnect_cmd() { "$winproj" --script "$work/disconnect.script" Bridge.mpp --run DisconnectProject; }
# typed: the plan owns the quantities; REBAR 12 typed under Foundations and saved before the
# synchronisation, so that the plan's line waits for its ERP line whatever the cut.
prepare_typed() {
    prepare_rebar
    local at new
    "$winproj" Bridge.mpp --dump >typed-base.txt
    at=$(awk '$4 == "level" && index($0, "\"Foundations\"") && !found {print $1; found = 1}' typed-base.txt)
    new=$((at + 1))
    printf 'add "Reinforcing steel" %s\nindent %s\nset %s Text2 1\nset %s Text3 MAT.REBAR\nset %s Text6 12\nset %s Text8 2\nsave\nquit\n' \
        "$new" "$new" "$new" "$new" "$new" "$new" | "$winproj" Bridge.mpp >/dev/null || fail "the steel line could not be typed"
}
typed_cmd() { "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
export -f connect_cmd baseline_cmd transfer_cmd planowns_cmd disconnect_cmd typed_cmd
rebar_cmd() { "$winproj" --script "$work/rebar.script" Bridge.mpp --select "$foundations" --run BudgetLineDetails --run SynchronizeBudgetSchedule; }
# survey: the line typed in the dialog is saved before the synchronisation, in the same process: a run
# killed before the plan held it would lose the typing itself, which no recovery can bring back and the
# uncut run keeps (the typing was not the cut run's to recover).
# A session goes on after a command refused or a message box it did not expect: the command failed
# where the session said so ("! ...").
survey_cmd() {
    local out rc=0
    out=$({ echo "select $permits"; echo "run BudgetLineDetails"; sed -n '1,/cmdOK/s/^\([a-z]*\) frmKovabdglines\./\1 /p' "$work/survey.script"
        echo save; echo "run SynchronizeBudgetSchedule"; sed -n '/frmSyncOptions/s/^\([a-z]*\) frmSyncOptions\./\1 /p' "$work/survey.script"
        echo No; echo quit; } | "$winproj" Bridge.mpp 2>&1) || rc=$?
    printf '%s\n' "$out"
    [ "$rc" = 0 ] || return "$rc"
    ! grep -q '> ! ' <<<"$out"
}
sync_cmd() { "$winproj" --script "$work/sync.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
plan_sync() { # ROW: the row's synchronisation of the plan as it stands
    if [ "$1" = rebar ] || [ "$1" = planowns ] || [ "$1" = transfer ] || [ "$1" = typed ]; then
        "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule
    else
        "$winproj" --script "$work/sync.script" Bridge.mpp --run SynchronizeBudgetSchedule
    fi
}
export -f rebar_cmd survey_cmd sync_cmd plan_sync

copy_home "$KOVA_HOME" "$work/connected"


# The in-between actions' scripts and ERP changes.
printf 'box OK contains "Connection already exists"\n' >"$work/cmd-connect.script"
printf 'click frmConnectionDetail.cmdOK\n' >"$work/cmd-details.script"
printf 'box No contains "Would you like to view it now?"\n' >"$work/cmd-masterdata.script"
cp "$work/cmd-masterdata.script" "$work/cmd-transfer-ce.script"
sed 's/"Demo baseline"/"Meanwhile baseline"/' "$data/demo-baseline-new.script" >"$work/cmd-baseline.script"
cp "$source/tools/winproj/testdata/about.script" "$work/cmd-about.script"
printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "add", "id": "BR23", "description": "Bearings and joints",
  "type": 4, "parent": "BR20", "obs": "CONS-S", "start": "2025-03-03 08:00", "finish": "2025-05-30 17:00"}]}\n' >"$work/erp-element-added.json"
printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "change", "id": "BR22", "parent": "BR10"}]}\n' >"$work/erp-element-moved.json"
printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "remove", "id": "BR11"}]}\n' >"$work/erp-element-removed.json"
actions=(nothing
    cmd-connect cmd-details cmd-masterdata cmd-baseline cmd-sync cmd-disconnect cmd-about cmd-insert-ce cmd-modify-ce
    cmd-delete-ce cmd-transfer-ce cmd-dialog cmd-browser cmd-convert
    plan-quantity plan-object other-element other-type same-again plan-removes-line plan-saveas copy-syncs new-plan-over
    erp-quantity erp-unlinks kova-deletes erp-element-added erp-element-moved erp-element-removed erp-links erp-waiting
    erp-links-other erp-other-connects
    journal-lost journal-damaged journal-other journal-other-plan)

# At the prompt, as a planner types: the rows of the plan found by name in its dump as it stands.
session() { "$winproj" Bridge.mpp >>"$1" 2>&1; }
idof() { awk -v name="$1" '$4 == "level" && index($0, "\"" name "\"") && !found {print $1; found = 1}' now.txt; }
# The row's edited line: the first material subtask of the row's cost object under the row's element,
# else its first material subtask, else the first of Foundations.
lineof() { # TASKNAME OBJECT [exact: only a line of that cost object]
    awk -v name="$1" -v object="$2" -v only="${3:-}" '
        $4 == "level" && index($0, "\"" name "\"") && !at {at = $1; level = $5; next}
        at && !done && $4 == "level" {if ($5 <= level) done = 1; else cur = $1; next}
        at && !done && cur && /^    Text2 "1"/ && !first {first = cur}
        at && !done && cur && $0 ~ "^    Text3 \"" object "\"" && !exact {exact = cur}
        END {print exact ? exact : (only ? "" : first)}' now.txt
}
# The row's line in Kova: the last of its element and cost object.
# The row's line: the last line of the element and cost object that this side's run made (one the row's
# start did not have); none where the run had not made it yet (a like line of the seed is not the run's).
row_line_sql() {
    local seq
    seq=$(sqlite3 erp/DEMO.db "select seq_no from budget_line where ce_id = '$1' and cost_object = '${2##*.}'
        order by seq_no desc" | while read -r n; do
        grep -q "^$1 $n " "$work/before-$row.txt" || { echo "$n"; break; }
    done)
    echo "ce_id = '$1' and cost_object = '${2##*.}' and seq_no = ${seq:-0}"
}
export -f session idof lineof row_line_sql

# In the folder it runs in: the in-between action, as a user does it on either side. Writes act.out.
act() { # ROW ACTION ELEMENT TASKNAME OBJECT TYPE QUANTITY
    local row=$1 action=$2 element=$3 taskname=$4 object=$5 type=$6 quantity=$7 at new line other
    rm -f Bridge.log
    # Finishing a cut connect where Kova's link of the plan's file name may be another plan file's, the
    # opening asks the planner whether it is this plan's: Yes, as it is, but where another plan file of
    # that name connected in between (the planner knows it): No. For the commands from here on.
    if [ "$action" = erp-other-connects ]; then export KOVA_PLANNER_LINK_ANSWER=No; else export KOVA_PLANNER_LINK_ANSWER=Yes; fi
    # Connect Project on a plan saved since a cut connect Kova took asks whether this plan takes that
    # connection: Yes, but where the planner saved a new plan over the file (they know it is another plan).
    if [ "$action" = new-plan-over ]; then export KOVA_PLANNER_SAVED_ANSWER=No; else export KOVA_PLANNER_SAVED_ANSWER=Yes; fi
    # What was done in between, for the command that finishes.
    acted=$action
    # An action on rows of the plan after a cut connect is done on the plan the planner sees: the opening
    # completes the connect first, which lays out the plan's rows anew, so they are read after it.
    case $row+$action in
    connect+cmd-insert-ce | connect+cmd-modify-ce | connect+cmd-delete-ce | connect+cmd-dialog | connect+cmd-browser | \
        connect+cmd-convert | connect+plan-quantity | connect+plan-object | connect+other-element | connect+other-type | \
        connect+same-again | connect+plan-removes-line)
        [ ! -e Bridge.jnl ] || printf 'quit\n' | session act.out ;;
    esac
    "$winproj" Bridge.mpp --dump >now.txt 2>/dev/null || :
    at=$(idof "$taskname")
    case $action in
    nothing) ;;
    cmd-connect | cmd-details | cmd-masterdata | cmd-baseline | cmd-about | cmd-transfer-ce)
        local macro
        case $action in
        cmd-connect) macro=ConnectProject ;; cmd-details) macro=ConnectionDetails ;;
        cmd-masterdata) macro=SynchronizeMasterData ;; cmd-baseline) macro=SaveBaseline ;;
        cmd-about) macro=OrbelAbout ;; cmd-transfer-ce) macro=TransferStandardCE ;;
        esac
        "$winproj" --script "$work/$action.script" Bridge.mpp --run "$macro" >act.out 2>&1 ;;
    cmd-sync) plan_sync "$row" >act.out 2>&1 ;;
    cmd-disconnect) disconnect_cmd >act.out 2>&1 ;;
    cmd-insert-ce)
        printf 'select %s\nrun InsertChargeElement\nYes\nNo\npick cmbChargeElementType "Work Package"\nfocus txtChargeElementID\ntype txtChargeElementID "BR90"\ntype txtChargeElementDesc "Meanwhile element"\nclick cmdOK\nsave\nquit\n' \
            "$(idof Superstructure)" | session act.out ;;
    cmd-modify-ce)
        printf 'select %s\nrun ModifyChargeElementDetails\ntype txtChargeElementDesc "%s and more"\nclick cmdOK\nsave\nquit\n' \
            "$at" "$taskname" | session act.out ;;
    cmd-delete-ce) printf 'select %s\nrun DeleteChargeElement\nYes\nsave\nquit\n' "$(idof Superstructure)" | session act.out ;;
    cmd-dialog)
        printf 'select %s\nrun BudgetLineDetails\npick cmbCostType "Subcontracting"\npick cmbCostObj "SUB.SURVEY Land survey"\ntype txtBudgetQuantity "2"\nchoose optResAssgnt\nclick cmdOK\nsave\nquit\n' \
            "$(idof Superstructure)" | session act.out ;;
    cmd-browser)
        printf 'view "Kova Proj Budget"\nselect %s\nrun BudgetLineDetails\npick cmbCostObj "SUB.PAINTING Corrosion protection painting"\ntype txtBudgetQuantity "90"\nclick cmdSave\nclick cmdclose\nsave\nquit\n' \
            "$at" | session act.out ;;
    cmd-convert) printf 'select %s\nrun ConvertAssignmentsToTask\ntick chkEquipment\ntick chkSubcontracting\nclick cmdConvert\nOK\nsave\nquit\n' "$at" | session act.out ;;
    plan-quantity | plan-object)
        # The synchronisation's (or the connect's) line comes into the plan with the run: where the cut run
        # had not brought it in, the planner cannot edit it (act-nothing: the measure is the uncut side with
        # nothing done).
        if { [ "$row" = sync ] || [ "$row" = connect ]; } && [ -z "$(lineof "$taskname" "$object" exact)" ]; then
            : >act-nothing
            return 0
        fi
        line=$(lineof "$taskname" "$object")
        [ -n "$line" ] || line=$(lineof Foundations MAT.CONCRETE)
        [ -n "$line" ] || return 0
        if [ "$action" = plan-quantity ]; then
            printf 'set %s Text6 %s\nsave\nquit\n' "$line" "$((quantity + 2))" | session act.out
        else
            # Another material: the planner types another cost object of the line's cost type.
            other=MAT.REBAR
            ! awk -v id="$line" '$1 == id && $4 == "level" {on = 1; next} on && /^  [0-9]/ {on = 0} on && /Text3 "MAT.REBAR"/ {f = 1} END {exit !f}' now.txt ||
                other=MAT.CONCRETE
            printf 'set %s Text3 %s\nsave\nquit\n' "$line" "$other" | session act.out
            # The ERP line the edited line holds, and the cost object typed over it.
            awk -v id="$line" '$1 == id && $4 == "level" {on = 1; next} on && /^  [0-9]/ {on = 0}
                on && /^    Text20 / {gsub(/"/, "", $2); print $2}' now.txt | head -n 1 | sed "s/\$/ $other/" >edited.txt
        fi ;;
    other-element | other-type | same-again)
        local ce_type=$type ce_object=$object qty=$quantity
        [ "$action" != other-element ] || { at=$(idof Superstructure) ce_type=1 ce_object=MAT.CONCRETE qty=7; }
        [ "$action" != other-type ] || { ce_type=5 ce_object=SUN.PERMIT qty=3; }
        new=$((at + 1))
        printf 'add "Typed line" %s\nindent %s\nset %s Text2 %s\nset %s Text3 %s\nset %s Text6 %s\nset %s Text8 2\nsave\nquit\n' \
            "$new" "$new" "$new" "$ce_type" "$new" "$ce_object" "$new" "$qty" "$new" | session act.out
        printf '%s %s\n' "$ce_type" "$ce_object" >typed.txt ;;
    plan-removes-line)
        if [ "$taskname" = Permits ]; then
            printf 'unassign %s "SUB.PAINTING Corrosion protection painting"\nsave\nquit\n' "$(idof Superstructure)"
        else
            printf 'unassign %s "EQP.EXCAV Excavator"\nsave\nquit\n' "$(idof Foundations)"
        fi | session act.out ;;
    plan-saveas) printf 'saveas Other.mpp\nquit\n' | session act.out ;;
    copy-syncs)
        mkdir copy
        for f in Bridge.mpp Bridge.bce Bridge.lco Bridge.obs; do [ ! -e "$f" ] || cp "$f" copy/; done
        lines_now >copy-before.txt
        (cd copy && plan_sync "$row" >copy.out 2>&1) || true
        # The lines the copy's synchronisation made for itself (a line its plan waited for).
        lines_now | awk 'NR == FNR {was[$1 " " $2] = 1; next} !was[$1 " " $2] {print $1, $2}' copy-before.txt - >copy-made.txt
        [ ! -e copy/Bridge.log ] || tr -d '\r' <copy/Bridge.log >log-copy.txt ;;
    new-plan-over)
        printf 'add Other\nsave\nquit\n' | "$winproj" New.mpp >act.out 2>&1
        cp New.mpp Bridge.mpp ;;
    # The row's line changed by an ERP user; where the run had not made it, there is nothing to change
    # (act-nothing: the measure is then the uncut side with nothing done in between).
    erp-quantity) [ "$(sqlite3 erp/DEMO.db "update budget_line set quantity = 15, required_quantity = 15, net_quantity = 15
        where $(row_line_sql "$element" "$object"); select changes()")" != 0 ] || : >act-nothing ;;
    erp-unlinks) [ "$(sqlite3 erp/DEMO.db "update budget_line set schedule_link = 1, external_schedule = ''
        where $(row_line_sql "$element" "$object"); select changes()")" != 0 ] || : >act-nothing ;;
    kova-deletes)
        # The lines the run made (here: this side's run).
        lines_now >now-lines.txt
        awk 'NR == FNR {was[$1 " " $2] = 1; next} !was[$1 " " $2] {print $1, $2}' "$work/before-$row.txt" now-lines.txt >made-lines.txt
        [ -s made-lines.txt ] || : >act-nothing
        while read -r ce seq; do sqlite3 erp/DEMO.db "delete from budget_line where ce_id = '$ce' and seq_no = $seq"; done <made-lines.txt ;;
    erp-element-*) "$erp" change DEMO "$work/$action.json" >act.out 2>&1 ;;
    erp-links | erp-waiting | erp-links-other)
        # Of the same cost object and dates as the run's line; linked to another plan file, with the
        # quantity the run sent too, so that only the plan file tells it from the run's.
        local link=3 file=Bridge.mpp qty=99
        [ "$action" != erp-waiting ] || { link=2 file=""; }
        [ "$action" != erp-links-other ] || { file=Other.mpp qty=$quantity; }
        sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = '$element' limit 1;
            update t set seq_no = (select max(seq_no) + 1 from budget_line where ce_id = '$element'), cost_type = $type,
            cost_object = '${object##*.}', quantity = $qty, required_quantity = $qty, net_quantity = $qty,
            start_ts = '$(cut -d' ' -f1 "$work/made-$row")', finish_ts = '$(cut -d' ' -f2 "$work/made-$row")',
            schedule_link = $link, external_schedule = '$file'; insert into budget_line select * from t;" ;;
    erp-other-connects)
        # An ERP administrator removes the plan file's link; a plan of the same name in another folder connects.
        "$erp" unlink DEMO BRIDGE MAIN Bridge.mpp >act.out 2>&1 || :
        mkdir -p other && (cd other && "$winproj" --script "$data/demo-connect.script" --run ConnectProject >>../act.out 2>&1) || :
        [ ! -e other/Bridge.log ] || tr -d '\r' <other/Bridge.log >log-other.txt ;;
    journal-lost) rm -f Bridge.jnl ;;
    journal-damaged) [ ! -e Bridge.jnl ] || printf 'not a record\n' >>Bridge.jnl ;;
    journal-other) [ ! -e Bridge.jnl ] || sed -i '1s/plan=Bridge\.mpp/plan=Office.mpp/' Bridge.jnl ;;
    journal-other-plan) [ ! -e Bridge.jnl ] || sed -i '2,$s/\tplan=MAIN\(\t\|$\)/\tplan=ALT\1/' Bridge.jnl ;;
    esac
    [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >log-act.txt
    # A command refused until a Disconnect Kova took is finished did nothing, and said so: the measure
    # is the uncut side with nothing done in between.
    case $action in
    cmd-*) ! cat log-act.txt act.out 2>/dev/null | grep -q 'Choose Disconnect to finish it; nothing else is done on this plan until then' ||
        : >act-nothing ;;
    esac
    # So too a command refused because the plan is not connected, as the planner is told (its company is
    # none): a connect Kova never took leaves the plan so until Connect Project, and a copy of a plan never
    # saved connected is so. It did nothing: the measure is the uncut side with nothing done in between.
    case $row+$action in
    connect+cmd-*) ! grep -qF 'The active MsP Project is connected to Company Number : 0\r' act.out 2>/dev/null || : >act-nothing ;;
    connect+copy-syncs) ! grep -qF 'The active MsP Project is connected to Company Number : 0\r' copy/copy.out 2>/dev/null || : >act-nothing ;;
    esac
    # Where Kova keeps the ownership (a transfer the cut run asked for that Kova did not take, as the log
    # says), the planner is shown it and can do nothing of the action: the browser shows the quantity
    # disabled, and an inserted element is asked about first ("Ownership of ChBS and Quantity is presently
    # with Kova ... Proceed anyway?", which the planner declines). The measure is then the uncut side with
    # nothing done in between.
    case $action in
    cmd-browser) ! grep -q '^action> ! txtBudgetQuantity is disabled' act.out 2>/dev/null || : >act-nothing ;;
    cmd-insert-ce) ! grep -q 'Ownership of ChBS and Quantity is presently with Kova' act.out 2>/dev/null || : >act-nothing ;;
    esac
    return 0
}
lines_now() { sqlite3 erp/DEMO.db "select ce_id || ' ' || seq_no || ' ' || cost_type || ' ' || schedule_link || ' ' ||
    external_schedule from budget_line order by ce_id, seq_no"; }
# The lines the plan of a dump holds (held.txt), and what is wrong with them, one line each: held twice,
# under another element, or not a line Kova links to the plan with its cost type and cost object.
held_check() { # DUMP
    local sits key ctype cobject ce seq
    awk -f "$held_awk" "$1" >held.txt
    awk '{print $2}' held.txt | sort | uniq -d | while read -r key; do echo "the plan holds $key twice"; done
    while read -r sits key ctype cobject _; do
        ce=${key%_*_*} seq=${key##*_}
        [ "$sits" = "$ce" ] || echo "$key is held by a line under $sits"
        [ "$(sqlite3 erp/DEMO.db "select cost_type || ' ' || cost_object || ' ' || schedule_link || ' ' || external_schedule
            from budget_line where ce_id = '$ce' and seq_no = $seq")" = "$ctype ${cobject##*.} 3 Bridge.mpp" ] ||
            echo "$key is held as $ctype $cobject, Kova has: $(sqlite3 erp/DEMO.db "select * from budget_line where ce_id = '$ce' and seq_no = $seq")"
    done <held.txt
}
export -f held_check
# The next command in the folder it runs in; then the state. Writes next.out, rc, state.txt.
next_and_state() { # ROW NEXT
    local rc=0
    rm -f Bridge.log
    case $2 in
    same) "${1}_cmd" >next.out 2>&1 || rc=$? ;;
    sync) plan_sync "$1" >next.out 2>&1 || rc=$? ;;
    baseline) "$winproj" --script "$work/baseline.script" Bridge.mpp --run SaveBaseline >next.out 2>&1 || rc=$? ;;
    # Two in one process: a synchronisation (which finishes the cut run and saves the plan), then the
    # planner asks for "Demo baseline" on purpose.
    baselines)
        case $1 in
        rebar | planowns | transfer | typed) cat "$work/plan-owned.script" "$data/demo-baseline-new.script" ;;
        *) cat "$work/sync.script" "$data/demo-baseline-new.script" ;;
        esac >baselines.script
        # The synchronisation's log, which Save Baseline's replaces in the same process: read from the
        # same process run on a copy of the folder and stopped as Save Baseline starts.
        local here=$PWD
        copy_home "$here" "$here.sync-log"
        (cd "$here.sync-log" && KOVA_HOME=$PWD && export KOVA_HOME && KOVA_CRASH_AT=run:SaveBaseline \
            "$winproj" --script baselines.script Bridge.mpp --run SynchronizeBudgetSchedule --run SaveBaseline >/dev/null 2>&1) 2>/dev/null || :
        [ ! -e "$here.sync-log/Bridge.log" ] || tr -d '\r' <"$here.sync-log/Bridge.log" >log-next-sync.txt
        rm -rf "$here.sync-log"
        "$winproj" --script baselines.script Bridge.mpp --run SynchronizeBudgetSchedule --run SaveBaseline >next.out 2>&1 || rc=$? ;;
    esac
    echo "$rc" >rc
    [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >log-next.txt
    { state Bridge.mpp; printf 'rc\tnext\t%s\n' "$rc"; } >state.txt
}
# Where the next command left the cut run's journal (it refused, as a synchronisation of a plan not
# connected does, or the planner cancelled Save Baseline before the plan was saved), or the transfer the cut
# run asked for was never taken and the log says to choose it again, the planner goes on with the command
# that finishes it: Connect Project where the plan is not connected (where Kova refuses it, holding a link
# of the plan's file name that nothing of the plan can show to be its own, an ERP administrator removes that
# link first; then a synchronisation), Disconnect
# where the log says a disconnect Kova took waits for it, the transfer chosen again where the log says
# so, else the row's synchronisation. The uncut side goes on with the same, as its own plan and log ask
# (a connected plan is not connected again). Writes finish.out, log-finish.txt and the state again.
finish_cmd() { # ROW
    local logs
    logs=$(cat log-*.txt 2>/dev/null || :)
    case $1 in
    connect)
        if ! "$winproj" Bridge.mpp --dump 2>/dev/null | grep -q '^  "KovaProject" string "[^" ]'; then
            echo "finish: Connect Project"
            : >finish-connected
            local out rc=0
            out=$(connect_cmd 2>&1) || rc=$?
            printf '%s\n' "$out"
            if [ "$rc" != 0 ] && grep -q 'Connection not established with Kova Project' <<<"$out" &&
                case ${acted:-} in journal-lost | journal-other | journal-other-plan | new-plan-over) true ;; *) false ;; esac; then
                # Refused: Kova holds a link of the plan's file name that nothing of the plan can show to be its
                # own (its journal lost or set aside, or a new plan saved over it). The way on is an ERP
                # administrator's, who removes that link; then Connect Project. (Elsewhere a refusal stands,
                # and the row ends pending.)
                echo "finish: an ERP administrator removes Kova's link of Bridge.mpp, then Connect Project"
                "$erp" unlink DEMO BRIDGE MAIN Bridge.mpp || return
                connect_cmd || return
            elif [ "$rc" != 0 ]; then
                return "$rc"
            fi
        fi
        plan_sync connect ;;
    disconnect)
        if grep -q 'Choose Disconnect' <<<"$logs"; then echo "finish: Disconnect"; disconnect_cmd; else plan_sync disconnect; fi ;;
    transfer)
        if grep -q 'choose the transfer again in Connection Details' <<<"$logs"; then
            echo "finish: the transfer chosen again"
            transfer_cmd
        else
            plan_sync transfer
        fi ;;
    *) plan_sync "$1" ;;
    esac
}
finish_and_state() { # ROW
    local rc=0
    rm -f Bridge.log
    finish_cmd "$1" >finish.out 2>&1 || rc=$?
    [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >log-finish.txt
    # The next command's exit status is left out: where it left the journal, it was refused on the cut side
    # alone, and the command that finishes is the measure.
    { state Bridge.mpp; printf 'rc\tfinish\t%s\n' "$rc"; } >state.txt
}
export -f act lines_now next_and_state finish_cmd finish_and_state

# Where the uncut side starts: the row's whole run ("whole"), but where the cut run's plan can hold
# nothing of that run, the run the plan as saved tells of ("unsaved", laid by lay_row): rebar's REBAR 12
# is typed in the process that is cut off, so no plan ever holds it (what the cut run got into Kova of it,
# the recovery brings into the plan or leaves, and names in the log); and Connect Project asked again
# after a whole connect is refused (the plan is connected), so a cut connect's retry is measured by the
# one whole connect. A cut connect is completed by the next command (at the plan's opening), and a
# completed connect reads Kova as it is then: where an ERP user changed the structure or put a line to
# waiting after the cut, the planner's plan is connected after that change, never before it. Its measure
# is the same change, then one whole connect, then the next command ("first"); the uncut side connected
# before the change would hold what that connect read and the change has since removed (the lines of a
# removed element, kept detached by the next synchronisation), or lack what the change added until its
# next synchronisation, though the cut side's plan never held a connection before the change. (Connect
# Project asked again is measured so already: the plan as saved, the change, one whole connect.)
uncut_start() { # ROW NEXT [ACTION]
    case $1+$2+${3:-} in
    rebar+* | connect+same+*) echo unsaved ;;
    connect+*+erp-element-added | connect+*+erp-element-moved | connect+*+erp-element-removed | connect+*+erp-waiting)
        echo first ;;
    *) echo whole ;;
    esac
}
# The uncut side of (ROW, ACTION, NEXT) from START: the row's run, the action, the next command (from
# "first": the action on the row's start, then the row's whole run, then the next command).
# Its state must be whole to be a measure: a state whose plan did not open or whose ERP could not be read
# whole (state-unread.txt) is run again from the start, and after three tries the side is left unfinished
# with the reason, which each row measured by it reports. What each try printed stays: the try's folder
# is kept beside the side's as DIR.try-N, and what the side itself printed is in DIR.out.
run_uncut() { # ROW ACTION NEXT ELEMENT TASKNAME OBJECT TYPE QUANTITY START [finish]
    local dir="$work/uncut/$1.$2.$3.$9${10:+.${10}}" try
    exec >>"$dir.out" 2>&1
    for try in 1 2 3; do
        cd "$work" && rm -rf "$dir"
        if [ "$9" = first ]; then copy_home "$work/base-$1" "$dir"; else copy_home "$work/$9-$1" "$dir"; fi
        cd "$dir" || exit 1
        export KOVA_HOME="$dir"
        act "$1" "$2" "$4" "$5" "$6" "$7" "$8"
        if [ "$9" = first ]; then "${1}_cmd" >>act.out 2>&1 || echo "the whole run after the action failed"; fi
        next_and_state "$1" "$3"
        [ -z "${10:-}" ] || finish_and_state "$1"
        held_check state-dump.txt >held-check.txt
        [ -s state-unread.txt ] || { echo done >"$dir/finished"; return; }
        echo "try $try: the state could not be read whole: $(tr '\n' ' ' <state-unread.txt)"
        cd "$work" && rm -rf "$dir.try-$try" && mv "$dir" "$dir.try-$try"
    done
    mkdir -p "$dir"
    { echo "its state could not be read whole in three tries (their folders: $dir.try-1 to 3):"; cat "$dir.try-3/state-unread.txt"; } >"$dir/unfinished"
}
# The uncut side DIR, run here where no other row has run it yet (one row at a time runs it; the others
# wait for it): the sides that go on with the command that finishes are run only for the rows that need one.
uncut_side() { # DIR ROW ACTION NEXT ELEMENT TASKNAME OBJECT TYPE QUANTITY START [finish]
    local dir=$1
    shift
    (
        flock 9
        [ -e "$dir/finished" ] || [ -e "$dir/unfinished" ] || (run_uncut "$@")
    ) 9>"$dir.lock"
}
export -f uncut_start run_uncut uncut_side

# A retried connect after a cut one whose link Kova holds otherwise than the journal left it (another
# ownership, lines the cut run did not read linked to the file name): the planner is asked whether it is
# this plan's, and where not (another plan file of the name connected in between: act), the recovery
# leaves the link in Kova and says so, and a retry is refused as any connect to a linked element is. The
# journal then stays by design (each command asks again), whatever the next command: the plan holds nothing
# of the connection, which the log names as a whole (KOVA_COMPARE_CONNECTION_KEPT); Kova's side is compared
# whole. So too where a new plan was saved over the cut connect's plan and a command found it so:
# Connect Project asked to finish it asks whether this plan takes Kova's connection.
connection_kept() { [ "$row" = connect ] && grep -q ' stays as Kova holds it: the plan was never saved connected' logs.txt; }
# One row: cut the row's command off at POINT, do ACTION, run NEXT, check, and compare with the uncut
# side. Writes its outcome to results/ID: "reached", "not reached" or "compared" on its first line, then
# a line per failure ("FAIL ...") and per named difference ("named ...").
run_case() { # ID ROW POINT ACTION NEXT ELEMENT TASKNAME OBJECT TYPE QUANTITY
    local id=$1 row=$2 point=$3 meanwhile=$4 next=$5 element=$6 taskname=$7 object=$8 type=$9 quantity=${10}
    local home="$work/case-$id" out="$work/results/$id"
    copy_home "$work/base-$row" "$home"
    cd "$home" || exit 1
    export KOVA_HOME="$home"
    bad() { echo "FAIL $row@$point+$meanwhile>$next: $*" >>"$out"; }
    lines_now >before.txt
    local rc=0
    case $point in
    failed-save)
        # The plan's file turns read-only while the command runs, after Kova was written: its save fails.
        KOVA_CRASH_AT=readonly:before-save "${row}_cmd" >cut.out 2>&1 || rc=$?
        chmod u+w Bridge.mpp
        [ "$rc" != 0 ] && [ -e Bridge.jnl ] || { echo "not reached" >"$out"; return; } ;;
    write:*) KOVA_ERP_END_AFTER_WRITE=${point#write:} "${row}_cmd" >cut.out 2>&1 || rc=$? ;;
    *) KOVA_CRASH_AT=$point "${row}_cmd" >cut.out 2>&1 || rc=$? ;;
    esac
    if [ "$point" != failed-save ] && [ "$rc" != 137 ]; then
        echo "not reached" >"$out"
        [ "$rc" = 0 ] || bad "the run failed instead of being cut off: $(tail -n 3 cut.out)"
        return
    fi
    echo "reached" >"$out"
    # Whether the cut run's baseline is in Kova: a Save Baseline asked again is a retry only where not.
    # Save Baseline itself asked again right after its cut run is its retry: made once, by design.
    if [ "$row+$next" != baseline+same ] &&
        [ "$(sqlite3 erp/DEMO.db "select count(*) from baseline")" -gt "$(cat "$work/base-baselines-$row")" ]; then
        export KOVA_COMPARE_BASELINE_COUNTS=1
    else
        unset KOVA_COMPARE_BASELINE_COUNTS
    fi
    local uncut="$work/uncut/$row.$meanwhile.$next.$(uncut_start "$row" "$next" "$meanwhile")"
    # The lines the cut run made, or linked to the plan.
    lines_now >cut.txt
    cp Bridge.jnl cut.jnl 2>/dev/null || : >cut.jnl
    awk 'NR == FNR {was[$1 " " $2] = $4; next} $4 == 3 && was[$1 " " $2] != 3 {print $1, $2, $3}' before.txt cut.txt >made.txt
    act "$row" "$meanwhile" "$element" "$taskname" "$object" "$type" "$quantity"
    lines_now >meanwhile.txt
    # The lines the plan holds as the in-between command left it, where it finished a journal.
    if [ ! -e Bridge.jnl ] && [ -e log-act.txt ] && "$winproj" Bridge.mpp --dump >act-plan.txt 2>/dev/null; then
        awk -v parents=1 -f "$held_awk" act-plan.txt >held-act.txt
    fi
    local journal_lines=0
    [ ! -e Bridge.jnl ] || journal_lines=$(wc -l <Bridge.jnl)
    # A journal none of whose records names a Kova plan is this plan's still; so is one where neither Kova
    # (no link of the plan file) nor the plan (no Kova project) names any Kova plan: a connect Kova never
    # took, whose request is all there is to say which Kova plan the plan asked for.
    [ "$meanwhile" != journal-other-plan ] || grep -qP '\tplan=ALT(\t|$)' Bridge.jnl 2>/dev/null || journal_lines=0
    if [ "$meanwhile" = journal-other-plan ] && [ "$row" = connect ] &&
        [ "$(sqlite3 -cmd '.timeout 30000' erp/DEMO.db "select count(*) from external_schedule_link where external_schedule = 'Bridge.mpp'")" = 0 ] &&
        ! "$winproj" Bridge.mpp --dump 2>/dev/null | grep -q '^  "KovaProject" string "[^" ]'; then
        journal_lines=0
    fi
    # A cut connect that the in-between command completed (the plan's opening finishes the cut run, as its
    # log says) left the plan connected: what the planner did then (a Disconnect) stands, and is not undone
    # by connecting again. Connect Project asked again as the next command is asked after one whole connect,
    # and is measured by that (refused on both sides, the new plan saved over the file, the refused
    # connect's own journal beside it on both).
    if [ "$row" = connect ] && [ -s cut.jnl ] && [ ! -e Bridge.jnl ] &&
        { grep -q ' is completed now, with the choices it was made with\.' log-act.txt 2>/dev/null ||
            "$winproj" Bridge.mpp --dump 2>/dev/null | grep -q '^  "KovaProject" string "[^" ]'; }; then
        : >connected-before-next
    fi
    next_and_state "$row" "$next"
    rc=$(cat rc)
    "$winproj" Bridge.mpp --dump >after.txt 2>&1 || { bad "the plan does not open: $(tail -n 3 after.txt)"; return; }
    lines_now >after.txt.erp
    if [ "$journal_lines" -gt 1 ] && case $meanwhile in journal-damaged | journal-other*) true ;; *) false ;; esac; then
        [ "$rc" != 0 ] || bad "the command went on with a journal that is not this plan's whole one"
        cmp -s meanwhile.txt after.txt.erp || bad "the command wrote to the ERP with a journal that is not this plan's whole one"
        [ -e Bridge.jnl ] || { bad "the command removed a journal that is not this plan's whole one"; return; }
        # The way on that the refusal names: the journal mended (answered yes: set aside whole, its readable
        # records in its place), then the refused command asked again; measured as every row is against the
        # uncut side, whose next command was not refused.
        printf 'yes\n' | "$KOVA_HOME/kova/Grantry.exe" --mend-journal Bridge.mpp >mend.out 2>&1 || bad "--mend-journal failed: $(tail -n 3 mend.out)"
        mv log-next.txt log-refused.txt 2>/dev/null || :
        next_and_state "$row" "$next"
        "$winproj" Bridge.mpp --dump >after.txt 2>&1 || { bad "the plan does not open after the journal was mended: $(tail -n 3 after.txt)"; return; }
        lines_now >after.txt.erp
    fi
    cat log-*.txt >logs.txt 2>/dev/null || : >logs.txt
    # A connect cut off left the plan not connected, and the next command refused it or (asked again) did not
    # connect it: the planner connects it again, and asks again for a refused next command; measured against
    # the uncut side, which connected once and ran the next command once.
    # (Not where the planner's own doing in between left it so, on both sides: a new plan saved over it.)
    if [ "$row" = connect ] && ! connection_kept && [ ! -e connected-before-next ] && [ "$meanwhile" != new-plan-over ] &&
        ! grep -q '^  "KovaProject" string "[^" ]' after.txt; then
        rm -f Bridge.log
        : >finish-connected
        rc=0
        connect_cmd >reconnect.out 2>&1 || rc=$?
        [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >log-reconnect.txt
        if [ "$next" = same ]; then
            echo "$rc" >rc
            { state Bridge.mpp; printf 'rc\tnext\t%s\n' "$rc"; } >state.txt
        else
            mv log-next.txt log-refused.txt 2>/dev/null || :
            next_and_state "$row" "$next"
        fi
        "$winproj" Bridge.mpp --dump >after.txt 2>&1 || { bad "the plan does not open after it was connected again: $(tail -n 3 after.txt)"; return; }
        lines_now >after.txt.erp
        cat log-*.txt >logs.txt 2>/dev/null || : >logs.txt
    fi
    # The next command left the journal (it refused, or the planner cancelled it before the plan was saved),
    # or a transfer the cut run asked for was never taken and the log says to choose it again: the planner
    # goes on with the command that finishes it, and so does the uncut side.
    local finish="" next_left=""
    if [ -e Bridge.jnl ] && ! connection_kept && { [ ! -e connected-before-next ] || [ "$next" != same ]; }; then next_left=1; fi
    if [ -n "$next_left" ] ||
        { [ "$next" != same ] && [ "$row" = transfer ] &&
            grep -q 'Kova did not take it\..*choose the transfer again in Connection Details' logs.txt; }; then
        finish=finish
        finish_and_state "$row"
        "$winproj" Bridge.mpp --dump >after.txt 2>&1 || { bad "the plan does not open after the command that finishes: $(tail -n 3 after.txt)"; return; }
        lines_now >after.txt.erp
        cat log-*.txt >logs.txt 2>/dev/null || : >logs.txt
    fi
    # Every line the plan holds: once, linked to the plan in the ERP, of its element, cost type and object
    # (what the uncut side breaks as well is not the recovery's doing: left to the ordinary path's tests).
    held_check after.txt >held-check.txt
    local measure_action=$meanwhile measure_start
    [ ! -e act-nothing ] || [ -e "$uncut/act-nothing" ] || measure_action=nothing
    # Connect Project asked again saves a new plan over the file, as the user answers: the planner's edits of
    # the plan in between are gone with it, and the measure is the uncut side with nothing done in between.
    if [ -e finish-connected ]; then
        case $meanwhile in
        plan-quantity | plan-object | other-element | other-type | same-again | plan-removes-line | cmd-dialog | cmd-browser | \
            cmd-convert | cmd-insert-ce | cmd-modify-ce | cmd-delete-ce) measure_action=nothing ;;
        esac
    fi
    measure_start=$(uncut_start "$row" "$next" "$measure_action")
    [ ! -e connected-before-next ] || measure_start=whole
    # A cut connect Kova never took, as the log says, left nothing in Kova: a new plan saved over its plan
    # is connected anew by Connect Project. The measure is a connect begun and cancelled (the plan saved
    # without one), then the same: the uncut run's whole connect would refuse that new connect.
    if [ "$row" = connect ] && [ "$meanwhile" = new-plan-over ] &&
        grep -q ' that was not saved was not made: Kova holds no connection of ' logs.txt; then
        measure_start=unsaved
    fi
    # A disconnect Kova never took, as the log says: the plan stayed connected, and what the user did in
    # between and the next command ran on a connected plan. The measure is the row's start, no disconnect
    # at all, then the same action and command.
    if [ "$row" = disconnect ] && grep -q 'Kova did not take it, and the plan stays connected\.' logs.txt; then
        measure_start=base
    fi
    local measure="$work/uncut/$row.$measure_action.$next.$measure_start${finish:+.finish}"
    # The uncut sides that go on with the command that finishes are run as rows ask for them. So are those
    # of a connect the in-between command completed, and any other a row's own run showed it needs (the
    # measure with nothing done in between, where the in-between command was refused): a side run already
    # is not run again.
    uncut_side "$measure" "$row" "$measure_action" "$next" "$element" "$taskname" "$object" "$type" \
        "$quantity" "$measure_start" "$finish"
    local uncut_checks="$measure/held-check.txt"
    # The line the planner gave another cost object (plan-object) is the row's line on both sides where
    # the cut side holds it, else another: the same fault of the ordinary path on both sides is left out
    # too, each on the line its side edited.
    local edited_cut="" edited_uncut=""
    [ ! -s edited.txt ] || edited_cut=$(awk '{print $1 " is held as [0-9]* " $2}' edited.txt)
    [ ! -s "$measure/edited.txt" ] || edited_uncut=$(awk '{print "^" $1 " is held as [0-9]* " $2 ","}' "$measure/edited.txt")
    while read -r failure; do
        [ -e "$uncut_checks" ] && grep -qF "${failure%%, Kova has:*}" "$uncut_checks" && continue
        [ -n "$edited_cut" ] && [ -n "$edited_uncut" ] && [[ "$failure" =~ ^$edited_cut, ]] &&
            grep -q "$edited_uncut" "$uncut_checks" && continue
        bad "$failure"
    done <held-check.txt
    # A line the log says a task now holds is held by that task, or by a budget-line task right under it,
    # when the command that said so ended (once the plan was saved: a command cancelled before leaves the
    # journal to the next). What the in-between command said is checked against the plan it left. The
    # same command may move the line on after saying so, as the uncut side's does: an ERP-owned
    # synchronisation turns an assignment into a budget-line task under the task.
    awk -v parents=1 -f "$held_awk" after.txt >held-next.txt
    local said plan
    for said in act next finish; do
        if [ "$said" = act ]; then plan=held-act.txt; else plan=held-next.txt; [ ! -e Bridge.jnl ] || continue; fi
        # What a next command that left the journal said, the command that finishes says again.
        [ "$said" != next ] || [ -z "$next_left" ] || continue
        [ -e "$plan" ] && [ -e "log-$said.txt" ] || continue
        grep -o 'Budget line [0-9]* of Charge Element [^ ]* .*task "[^"]*", which now holds it' "log-$said.txt" |
            sed 's/Budget line \([0-9]*\) of Charge Element \([^ ]*\) .*task "\([^"]*\)", which now holds it/\2 \1 \3/' |
            while read -r ce seq name; do
                awk -v ce="$ce" -v seq="$seq" -v name="$name" '{key = $2; n = split(key, p, "_")
                    t = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", t)
                    own = t; i = index(t, " > "); if (i) own = substr(t, i + 3)
                    if (p[1] == ce && p[n] == seq && (own == name || index(own, name " / ") == 1 || index(t, name " > ") == 1)) found = 1}
                    END {exit !found}' "$plan" ||
                    bad "the log says task \"$name\" now holds line $seq of $ce, and it does not"
            done
    done
    # A line the planner typed in the meantime: linked with its own cost type and object, waiting, or
    # named in the log; never detached.
    # (Connect Project asked again saves a new plan over the file, as the user answered: nothing typed stays.)
    if [ -e typed.txt ] && [ "$row+$next" != connect+same ] && [ ! -e finish-connected ]; then
        read -r ttype tobject <typed.txt
        local typed
        typed=$(awk -f "$plan_awk" after.txt | awk -F'\t' '$1 == "plan-line" && $7 == "Typed line"')
        if [ -z "$typed" ]; then
            grep -q '"Typed line"' logs.txt || bad "the line the planner typed is gone, and no log names it"
        else
            # Fields taken by awk: an empty one (a line under no element) must not shift the others.
            echo "$typed" | awk -F'\t' '{print $3, $4, $6}' | while read -r ptype pobject plink; do
                case $plink in
                3) [ "$ptype $pobject" = "$ttype $tobject" ] ||
                    bad "the line the planner typed ($ttype $tobject) ends linked as $ptype $pobject" ;;
                2) ;;
                1) bad "the line the planner typed ($ttype $tobject) ends detached" ;;
                *) grep -q '"Typed line"' logs.txt || bad "the line the planner typed ends in link state '$plink', and no log names it" ;;
                esac
            done
        fi
    fi
    # Every line the cut run made or linked: held, waiting, or named in the log.
    if [ "$meanwhile" != journal-lost ] && [ "$meanwhile" != new-plan-over ]; then
        while read -r ce seq ctype; do
            local now
            now=$(sqlite3 erp/DEMO.db "select schedule_link || ' ' || external_schedule from budget_line where ce_id = '$ce' and seq_no = $seq")
            [ -n "$now" ] || continue # Kova deleted it
            case $now in
            "3 Bridge.mpp")
                # A command that did not run (a plan not connected refuses a synchronisation) leaves the
                # journal to the next one that does. Where the uncut side leaves the same line so too, the
                # ordinary path left it, after what the planner did: a line taken off the plan stays linked
                # in Kova until the next synchronisation lets go of it, and a Disconnect leaves Kova's lines
                # linked to the file's name (a new plan connected over the file then holds none of them).
                grep -q " ${ce}_${ctype}_${seq} " held.txt || [ -e Bridge.jnl ] ||
                    { [ "$(sqlite3 "$measure/erp/DEMO.db" "select schedule_link || ' ' || external_schedule from budget_line
                        where ce_id = '$ce' and seq_no = $seq" 2>/dev/null)" = "3 Bridge.mpp" ] &&
                        [ -e "$measure/held.txt" ] && ! grep -q " ${ce}_${ctype}_${seq} " "$measure/held.txt"; } ||
                    bad "the ERP line $ce $seq the cut run made stays linked to the plan, held by none of its lines" ;;
            2*) ;;
            *)
                # A copy of the plan let go of a line whose create was never answered: nothing tells it
                # from any other line of Kova's then. An ERP user unlinked it: theirs to say.
                if [ "$meanwhile" = copy-syncs ] && ! grep -qP "^(created|read)-line\t.*\tline=$seq(\t|$)" cut.jnl; then continue; fi
                [ "$meanwhile" != erp-unlinks ] || continue
                grep -q "Budget line $seq of Charge Element $ce " logs.txt ||
                    bad "the ERP line $ce $seq the cut run made is unlinked ($now) and no log names it" ;;
            esac
        done <made.txt
    fi
    # Without its journal nothing tells the baseline the cut run made from one asked for anew; one the
    # planner asked for twice on purpose is twice on the uncut side too.
    local twice
    twice=$(sqlite3 erp/DEMO.db "select description from baseline group by project_id, description having count(*) > 1")
    [ "$meanwhile" = journal-lost ] || [ -z "$twice" ] ||
        [ "$twice" = "$(sqlite3 "$measure/erp/DEMO.db" "select description from baseline
            group by project_id, description having count(*) > 1" 2>/dev/null)" ] || bad "a baseline exists twice: $twice"
    [ -z "$(sqlite3 erp/DEMO.db "select description from charge_element group by project_id, parent_ce_id, description
        having count(*) > 1")" ] || bad "a charge element exists twice"
    # The measure: the uncut side. Every row is measured: a row whose measure cannot be taken fails, as
    # "no measure" (its uncut side or its own state could not be read whole), or as "pending" (the journal
    # is still there after the command that finishes it).
    local last=$next
    [ -z "$finish" ] || last=sync
    local uncut="$measure"
    {
        if [ ! -e "$uncut/finished" ]; then
            sed -i '1s/.*/no measure/' "$out"
            bad "the uncut side did not run$([ ! -e "$uncut/unfinished" ] || echo ": $(tr '\n' ' ' <"$uncut/unfinished")") (its output: $uncut.out)"
        elif [ -s state-unread.txt ]; then
            sed -i '1s/.*/no measure/' "$out"
            bad "the state of the cut side could not be read whole: $(tr '\n' ' ' <state-unread.txt)"
        elif [ -e Bridge.jnl ] && [ ! -e "$uncut/Bridge.jnl" ] && ! connection_kept; then
            # Not even the command that finishes finished the journal: no recovery to measure.
            sed -i '1s/.*/pending/' "$out"
            bad "the journal is still there after the next command and the one that finishes it ($(grep -h '^finish: ' finish.out 2>/dev/null || echo "the row's synchronisation"): $(tail -n 2 finish.out | tr '\n' ' '))"
        else
            # A cut synchronisation's dates not yet sent wait for the next synchronisation: where the
            # next command sends none, the schedule's dates are left out of the comparison.
            # So too where the next command failed on both sides (a synchronisation aborted, as where
            # another plan file took the link meanwhile).
            # So too where the plan was disconnected in between, or Kova's plan connected to another plan file
            # of its name: no synchronisation of it comes after (each aborts).
            case $row+$last in
            sync+baseline | rebar+baseline | survey+baseline | typed+baseline | planowns+baseline | transfer+baseline)
                export KOVA_COMPARE_WITHOUT_DATES=1 ;;
            sync+* | rebar+* | survey+* | typed+* | planowns+* | transfer+*)
                if [ "$(last_rc .)" != 0 ] && [ "$(last_rc "$uncut")" != 0 ]; then
                    export KOVA_COMPARE_WITHOUT_DATES=1
                else
                    unset KOVA_COMPARE_WITHOUT_DATES
                fi ;;
            *) unset KOVA_COMPARE_WITHOUT_DATES ;;
            esac
            if [ "$meanwhile" = plan-object ]; then export KOVA_COMPARE_WITHOUT_UNIT=1; else unset KOVA_COMPARE_WITHOUT_UNIT; fi
            if connection_kept; then export KOVA_COMPARE_CONNECTION_KEPT=1; else unset KOVA_COMPARE_CONNECTION_KEPT; fi
            case $row+$meanwhile in
            sync+cmd-disconnect | rebar+cmd-disconnect | survey+cmd-disconnect | typed+cmd-disconnect | planowns+cmd-disconnect | transfer+cmd-disconnect)
                export KOVA_COMPARE_WITHOUT_DATES=1 ;;
            sync+erp-other-connects | rebar+erp-other-connects | survey+erp-other-connects | typed+erp-other-connects | planowns+erp-other-connects | transfer+erp-other-connects)
                export KOVA_COMPARE_WITHOUT_DATES=1 ;;
            esac
            # A cut connect whose link the planner answered is another plan file's: the plan stays without a
            # connection, and no synchronisation of it comes after (the uncut side's sends its dates into the
            # link of that name).
            if connection_kept && [ "$meanwhile" = erp-other-connects ]; then export KOVA_COMPARE_WITHOUT_DATES=1; fi
            # So too where the cut side's synchronisation stopped at an ownership the plan and Kova's link
            # hold otherwise, as its log says (a transfer Kova took whose journal is gone): the dates wait
            # for the synchronisation once the two agree.
            ! grep -q 'nothing is synchronized until the two agree' logs.txt || export KOVA_COMPARE_WITHOUT_DATES=1
            sed -i '1s/.*/compared/' "$out"
            # Lines the cut run made that an ERP user unlinked meanwhile: theirs to say, as above.
            if [ "$meanwhile" = erp-unlinks ]; then
                export KOVA_COMPARE_USER_UNLINKED=" $(awk '{printf "%s/%s ", $1, $2}' made.txt)"
            else
                unset KOVA_COMPARE_USER_UNLINKED
            fi
            # Lines a copy of the plan made for itself meanwhile, which this plan does not hold.
            if [ "$meanwhile" = copy-syncs ] && [ -s copy-made.txt ]; then
                export KOVA_COMPARE_COPY_MADE=" $(awk '{printf "%s/%s ", $1, $2}' copy-made.txt)"
            else
                unset KOVA_COMPARE_COPY_MADE
            fi
            compare_states "$home" "$uncut" diff.txt
            sed "s/^\([a-zA-Z]*\)\t/\1 $row@$point+$meanwhile>$next: /" diff.txt >>"$out"
        fi
    }
    # A row that failed keeps its folder for a look (with KOVA_KEEP_CASES set).
    if [ -z "${ROW:-}" ] && { ! grep -q '^FAIL' "$out" || [ -z "${KOVA_KEEP_CASES:-}" ]; }; then cd "$work" && rm -rf "$home"; fi
}
# The exit status of the last command a side ran: the next command's, or the one that finished after it.
last_rc() { awk -F'\t' '$1 == "rc" {r = $3} END {print r}' "$1/state.txt"; }
export -f run_case connection_kept last_rc

rows=(rebar survey sync connect baseline transfer planowns disconnect typed)
declare -A base=([connect]=fresh)
declare -A element=([rebar]=BR21 [survey]=BR12 [sync]=BR21 [connect]=BR21 [baseline]=BR21 [transfer]=BR21 [planowns]=BR21
    [disconnect]=BR21 [typed]=BR21)
declare -A taskname=([survey]=Permits)
declare -A object=([rebar]=MAT.REBAR [survey]=SUB.SURVEY [sync]=MAT.REBAR [typed]=MAT.REBAR)
declare -A type=([survey]=4)
declare -A quantity=([rebar]=12 [survey]=9 [sync]=77 [typed]=12)
nexts=(same sync baseline baselines)
named_points=(before-save journal:create-line journal:created-line journal:read-line journal:connect journal:connected
    journal:ownership journal:ownership-set journal:save-baseline journal:saved-baseline journal:send-structure
    journal:new-element journal:element-code journal:structure-sent journal:disconnect journal:disconnected)
mkdir -p "$work/results" "$work/uncut"
: >"$work/cases.txt"
# Lays a row: its start, its whole run, the points on its way, and its rows of the table in
# cases-ROW.txt (numbered from R * 100000).
lay_row() { # ROW R
    local row=$1 r=$2 id=$(($2 * 100000)) point rc jnl args n k action next
    copy_home "$work/${base[$row]:-connected}" "$work/base-$row"
    (cd "$work/base-$row" && KOVA_HOME=$PWD && export KOVA_HOME && "prepare_$row")
    (cd "$work/base-$row" && lines_now) >"$work/before-$row.txt"
    # Read once here, not by rows at a time.
    sqlite3 "$work/base-$row/erp/DEMO.db" "select count(*) from baseline" >"$work/base-baselines-$row"
    # What one whole run leaves: the uncut side's start, and the dates an ERP user's like line takes.
    copy_home "$work/base-$row" "$work/whole-$row"
    (cd "$work/whole-$row" && KOVA_HOME=$PWD && export KOVA_HOME && "${row}_cmd" >whole.out 2>&1) ||
        fail "$row: the whole run failed: $(tail -n 5 "$work/whole-$row/whole.out")"
    sqlite3 "$work/whole-$row/erp/DEMO.db" "select start_ts || ' ' || finish_ts from budget_line where ce_id = '${element[$row]}'
        and cost_object = '$(o=${object[$row]:-MAT.CONCRETE}; echo "${o##*.}")' order by seq_no desc limit 1" >"$work/made-$row"
    [ -s "$work/made-$row" ] || fail "$row: a whole run made no ${object[$row]:-MAT.CONCRETE} line"
    # What the plan as saved holds of the run, where that is not the whole run (uncut_start): rebar's
    # synchronisation without the line typed in its process; a connect begun, the plan saved, the dialog
    # cancelled.
    case $row in
    rebar | connect)
        copy_home "$work/base-$row" "$work/unsaved-$row"
        (cd "$work/unsaved-$row" && KOVA_HOME=$PWD && export KOVA_HOME &&
            if [ "$row" = rebar ]; then plan_sync rebar; else
                { sed -n '1,/^saveas /p' "$data/demo-connect.script"; printf 'click frmConnectProject.cmdCancel\nbox No contains "Would you like to view it now?"\n'; } >unsaved.script
                "$winproj" --script unsaved.script --run ConnectProject; fi >unsaved.out 2>&1) ||
            fail "$row: the run without what its process alone held failed: $(tail -n 5 "$work/unsaved-$row/unsaved.out")" ;;
    esac
    # The points on the row's way: each tried once, so that the rows are laid only where a run is cut off.
    local points=()
    for point in "${named_points[@]}" readonly:before-save $(seq -f 'write:%g' 1 20); do
        rc=0
        copy_home "$work/base-$row" "$work/probe-$row"
        if [ "${point%%:*}" = write ]; then
            (cd "$work/probe-$row" && KOVA_HOME=$PWD && export KOVA_HOME && KOVA_ERP_END_AFTER_WRITE=${point#write:} "${row}_cmd" >/dev/null 2>&1) || rc=$?
        else
            (cd "$work/probe-$row" && KOVA_HOME=$PWD && export KOVA_HOME && KOVA_CRASH_AT=$point "${row}_cmd" >/dev/null 2>&1) || rc=$?
        fi
        [ -e "$work/probe-$row/Bridge.jnl" ] && jnl=1 || jnl=0
        rm -rf "$work/probe-$row"
        case $point in
        readonly:*) [ "$rc" != 0 ] && [ "$jnl" = 1 ] && points+=(failed-save) ;;
        write:*) [ "$rc" = 137 ] && points+=("$point") || break ;;
        *) [ "$rc" = 137 ] && points+=("$point") ;;
        esac
    done
    [ "${#points[@]}" -gt 0 ] || fail "$row: no point on its way cuts it off"
    # The whole cross, or the selection: as many rows as the longer of the points and the actions, the
    # points and the actions each turned through once, the next command turning with the row's place.
    args="${element[$row]} ${taskname[$row]:-Foundations} ${object[$row]:-MAT.CONCRETE} ${type[$row]:-1} ${quantity[$row]:-430}"
    : >"$work/cases-$row.txt"
    if [ "${KOVA_INTERLEAVING:-}" = all ]; then
        for point in "${points[@]}"; do for action in "${actions[@]}"; do for next in "${nexts[@]}"; do
            echo "$id $row $point $action $next $args" >>"$work/cases-$row.txt"
            id=$((id + 1))
        done; done; done
    else
        n=${#points[@]}
        [ "$n" -ge "${#actions[@]}" ] || n=${#actions[@]}
        for k in $(seq 0 $((n - 1))); do
            echo "$id $row ${points[$((k % ${#points[@]}))]} ${actions[$((k % ${#actions[@]}))]} ${nexts[$(((k + r) % ${#nexts[@]}))]} $args" >>"$work/cases-$row.txt"
            id=$((id + 1))
        done
        # And where a like line of Kova's may be taken for the run's: a create cut before its answer,
        # the like line linked to this plan or to another plan file.
        for point in "${points[@]}"; do
            [ "$point" = journal:create-line ] || continue
            for action in erp-links erp-links-other; do
                echo "$id $row $point $action sync $args" >>"$work/cases-$row.txt"
                id=$((id + 1))
            done
        done
        # And where Kova made a line whose answer the cut run never recorded, and an ERP user then changed
        # its quantity: the plan's line takes it, as the uncut run's holds it, never beside one made anew.
        if [ "$row" = survey ] || [ "$row" = typed ]; then
            for point in "${points[@]}"; do
                [ "${point%%:*}" = write ] || continue
                echo "$id $row $point erp-quantity sync $args" >>"$work/cases-$row.txt"
                id=$((id + 1))
            done
        fi
        # And where a copy of the plan taken before the cut synchronises in between: after a disconnect
        # Kova took (the copy still connected in its properties, Kova holding no link of it), and where
        # the copy sends the structure the plan owns.
        for point in "${points[@]}"; do
            case $row@$point in
            disconnect@write:1 | disconnect@journal:disconnected) next=same ;;
            planowns@write:1) next=sync ;;
            *) continue ;;
            esac
            echo "$id $row $point copy-syncs $next $args" >>"$work/cases-$row.txt"
            id=$((id + 1))
        done
        # And where an ERP user let go of the line the cut run made, its answer recorded or not: the
        # plan's line takes it as the whole run left it, and the synchronisation lets go of it.
        for point in "${points[@]}"; do
            [ "$point" = journal:created-line ] || continue
            for action in erp-unlinks kova-deletes; do
                echo "$id $row $point $action sync $args" >>"$work/cases-$row.txt"
                id=$((id + 1))
            done
        done
        # And where the cut run had not sent the plan's structure (a transfer to the plan, a send without
        # Kova's answer), then the planner acts so that no later synchronisation sends it as it stands:
        # Kova's structure stays otherwise, and the log names it.
        [ "$row" = transfer ] || [ "$row" = planowns ] || return 0
        for point in "${points[@]}"; do
            case $point in write:1 | journal:ownership | journal:ownership-set | journal:send-structure | journal:new-element) ;; *) continue ;; esac
            for action in cmd-disconnect cmd-delete-ce; do
                echo "$id $row $point $action same $args" >>"$work/cases-$row.txt"
                id=$((id + 1))
            done
        done
        # And where Kova kept the ownership of a transfer the cut run asked for: the planner's edit in the
        # budget-line browser and insert of an element are refused or declined, as the planner is shown.
        [ "$row" = transfer ] || return 0
        for action in cmd-browser cmd-insert-ce; do
            echo "$id $row journal:ownership $action same $args" >>"$work/cases-$row.txt"
            id=$((id + 1))
        done
    fi
}
r=0
for row in "${rows[@]}"; do
    if [ -n "${ROW:-}" ] && [ "${ROW%%@*}" != "$row" ]; then r=$((r + 1)); continue; fi
    while [ "$(jobs -rp | wc -l)" -ge "${KOVA_TEST_JOBS:-6}" ]; do wait -n || :; done
    ( (lay_row "$row" "$r" >"$work/lay-$row.out" 2>&1) || { cat "$work/lay-$row.out" >>"$work/lay-failures"; exit 1; }) &
    r=$((r + 1))
done
wait
[ ! -s "$work/lay-failures" ] || fail "$(cat "$work/lay-failures")"
cat "$work"/cases-*.txt >"$work/cases.txt"
# ROW picks one row by its name, KOVA_CASES rows by a pattern over their lines.
if [ -n "${ROW:-}" ]; then
    awk -v name="$ROW" '$2 "@" $3 "+" $4 ">" $5 == name' "$work/cases.txt" >"$work/picked.txt"
    [ -s "$work/picked.txt" ] || {
        # A row outside the selection: laid as named.
        IFS='@+>' read -r prow ppoint paction pnext <<<"$ROW"
        echo "0 $prow $ppoint $paction $pnext ${element[$prow]} ${taskname[$prow]:-Foundations} ${object[$prow]:-MAT.CONCRETE} ${type[$prow]:-1} ${quantity[$prow]:-430}" >"$work/picked.txt"
    }
    mv "$work/picked.txt" "$work/cases.txt"
    echo "row $ROW: its folders stay in $work"
fi
if [ -n "${KOVA_CASES:-}" ]; then grep -E "$KOVA_CASES" "$work/cases.txt" >"$work/picked.txt" || true; mv "$work/picked.txt" "$work/cases.txt"; fi
# KOVA_SAMPLE=N[:SEED] runs N rows drawn from those, the same N for the same seed (1).
if [ -n "${KOVA_SAMPLE:-}" ]; then
    seed=${KOVA_SAMPLE#*:}
    [ "$seed" != "$KOVA_SAMPLE" ] || seed=1
    openssl enc -aes-256-ctr -pass "pass:$seed" -nosalt </dev/zero 2>/dev/null | head -c 1048576 >"$work/random" || :
    shuf -n "${KOVA_SAMPLE%%:*}" --random-source="$work/random" "$work/cases.txt" | sort -n >"$work/picked.txt"
    mv "$work/picked.txt" "$work/cases.txt"
fi
# The uncut sides first, each once for all the points that share it.
awk '{print $2, $4, $5, $6, $7, $8, $9, $10} $4 == "erp-quantity" || $4 == "erp-unlinks" || $4 == "kova-deletes" || $4 == "cmd-browser" || $4 == "cmd-insert-ce" || ($2 == "disconnect" && $4 ~ /^cmd-/) || (($2 == "sync" || $2 == "connect") && $4 ~ /^plan-(object|quantity)$/) {print $2, "nothing", $5, $6, $7, $8, $9, $10}' "$work/cases.txt" | sort -u |
    while read -r uncut_row uncut_action uncut_next uncut_rest; do
        echo "$uncut_row $uncut_action $uncut_next $uncut_rest $(uncut_start "$uncut_row" "$uncut_next" "$uncut_action")"
        # A disconnect Kova never took is measured from the row's start: no disconnect at all.
        [ "$uncut_row" != disconnect ] || echo "$uncut_row $uncut_action $uncut_next $uncut_rest base"
    done | xargs -P "${KOVA_TEST_JOBS:-6}" -L 1 bash -c 'run_uncut "$@"' _
xargs -P "${KOVA_TEST_JOBS:-6}" -L 1 bash -c 'run_case "$@"' _ <"$work/cases.txt"

reached=0 compared=0 pending=0 unmeasured=0 passed=0 differences=0 failed=0 open=0 failures=""
# The rows whose recovery is not mended yet, each with the fault it shows: counted apart, and a listed row
# that passes fails the table, so that the list only shrinks.
open_rows=$work/open-rows
grep -v '^#' "$source/tools/winproj/interleaving-open.txt" 2>/dev/null | sed '/^$/d' >"$open_rows" || :
: >"$work/reached-points"
: >"$work/reached-actions"
: >"$work/reached-nexts"
while read -r id row point action next _; do
    [ -s "$work/results/$id" ] || { failures+="FAIL $row@$point+$action>$next left no outcome"$'\n'; failed=$((failed + 1)); continue; }
    outcome=$(head -n 1 "$work/results/$id")
    [ "$outcome" != "not reached" ] || continue
    reached=$((reached + 1))
    # Every row reached is compared, or fails as pending or without a measure.
    case $outcome in
    compared) compared=$((compared + 1)) ;;
    pending) pending=$((pending + 1)) ;;
    *)
        unmeasured=$((unmeasured + 1))
        grep -q '^FAIL' "$work/results/$id" || echo "FAIL $row@$point+$action>$next: no measure was taken" >>"$work/results/$id" ;;
    esac
    echo "$point" >>"$work/reached-points"
    echo "$action" >>"$work/reached-actions"
    echo "$next" >>"$work/reached-nexts"
    if grep -q '^FAIL' "$work/results/$id" && grep -qxF "$row@$point+$action>$next" "$open_rows"; then
        open=$((open + 1))
    elif grep -q '^FAIL' "$work/results/$id"; then
        failed=$((failed + 1))
        failures+=$(grep '^FAIL' "$work/results/$id")$'\n'
    else
        passed=$((passed + 1))
        ! grep -qxF "$row@$point+$action>$next" "$open_rows" ||
            failures+="$row@$point+$action>$next is listed as open in $open_rows but passes: take it out"$'\n'
    fi
    differences=$((differences + $(grep -c '^named' "$work/results/$id" || true)))
done <"$work/cases.txt"
if [ -z "${KOVA_CASES:-}" ] && [ -z "${ROW:-}" ] && [ -z "${KOVA_SAMPLE:-}" ]; then
    for point in "${named_points[@]}" failed-save write:1; do
        grep -qx "$point" "$work/reached-points" || failures+="the cut point $point is reached by no row"$'\n'
    done
    for action in "${actions[@]}"; do
        grep -qx "$action" "$work/reached-actions" || failures+="the in-between action $action is reached by no row"$'\n'
    done
    for next in "${nexts[@]}"; do
        grep -qx "$next" "$work/reached-nexts" || failures+="the next command $next is reached by no row"$'\n'
    done
fi
echo "interleaving runs: $(wc -l <"$work/cases.txt") rows, $reached cut off: $compared compared with the uncut run," \
    "$pending pending (the journal left after the command that finishes), $unmeasured no measure;" \
    "$passed passed, $differences differences named, $failed failed, $open open (tools/winproj/interleaving-open.txt)"
[ -z "${ROW:-}" ] || cat "$work/results/"* 
[ -z "$failures" ] || fail "$(printf '%s' "$failures" | sort | uniq | head -n "${KOVA_SHOW_FAILURES:-60}")"
echo "interleaving runs passed"
