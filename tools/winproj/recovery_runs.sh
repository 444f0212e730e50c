#!/usr/bin/env bash
# End to end, measured against the uncut run: a run cut off at a named point, then what users do in
# between, then the next command, must end as the same run uncut, then the same actions and the same
# command (the ERP's budget lines and charge elements, the plan's budget lines, codes and parent codes).
# Cases:
# - created-quantity: the plan owns; REBAR 12 typed and saved; the synchronisation cut once the ERP's
#   answer was recorded; an ERP user sets the line to 15.
# - waiting-quantity, waiting-object: the ERP owns; SURVEY 9 typed as an assignment and saved; the
#   synchronisation cut the same way; the planner edits the line in the budget browser (its quantity to
#   11, or its cost object to PAINTING) and saves: the browser, the first command after the cut, finishes
#   the journal before the edit, so the line is held when edited, and the browser's log names it.
# - converted: the same cut, then Convert Assignments turns the assignment into a subtask.
# - unlinked-read: a waiting ERP line read and linked by a cut synchronisation; an ERP user then sets
#   it to no link.
# - derived-codes: the plan owns; two elements derived from one standard element, with a work package
#   and a milestone entered below the first; the send cut once the ERP generated their codes.
# - typed-same-id, typed-same-again: a line typed in the dialog and synchronised in one process that
#   never saved it; the planner types another line (PAINTING, or the same SURVEY 9 again), which gets
#   the same unique id.
# - removed-saved, removed-typed-again: the ERP owns; SURVEY 9 typed and saved; the synchronisation cut
#   once the ERP's answer was recorded; the planner removes the assignment (and types SURVEY 9 again)
#   and saves: the line is let go as after the uncut run, never brought back.
# - object-in-field: the plan owns; REBAR 12 typed and saved; the synchronisation cut before its save;
#   the planner types the cost object MAT.CONCRETE over the line in the plan's own field and saves:
#   that is the planner's edit of the line the ERP made, which becomes concrete, as uncut.
# - like-line-elsewhere: a line like the typed one (same element, cost object, quantity and dates)
#   linked to another plan file; the synchronisation cut after the ERP made the typed line and before
#   its answer was recorded.
# Each case runs twice from the same start, in machine folders of its own (the program files shared).
# Usage: recovery_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
work=$(mktemp -d)
home=$KOVA_HOME
trap 'rm -rf "$home"; [ -n "${KOVA_KEEP_CASES:-}" ] || rm -rf "$work"' EXIT
[ -z "${KOVA_KEEP_CASES:-}" ] || echo "the cases are kept in $work"
lines_awk="$source/tools/winproj/budget-lines.awk"

copy_home() { # FROM TO: a machine folder copied, the program files shared by hard links
    mkdir -p "$2"
    tar -C "$1" --exclude='*.exe' -cf - . | tar -C "$2" -xf -
    (cd "$1" && find . -name '*.exe') | while read -r f; do ln "$1/$f" "$2/$f"; done
}
"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
copy_home "$KOVA_HOME" "$work/connected"
rows=$("$winproj" Bridge.mpp --dump) || fail "the connected plan does not open"
rowof() { awk -v name="$1" '$4 == "level" && index($0, "\"" name "\"") && !found {print $1; found = 1}' <<<"$rows"; }
permits=$(rowof Permits) foundations=$(rowof Foundations) construction=$(rowof Construction)
[ -n "$permits" ] && [ -n "$foundations" ] && [ -n "$construction" ] || fail "the demo plan lacks its elements"

# The scripts of the commands.
sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >"$work/plan-owned.script"
cp "$data/demo-budget-sync-netchange.script" "$work/sync.script"
sed -n '/^pick frmKovabdglines/,/^click frmKovabdglines.cmdOK/p' "$source/tools/winproj/testdata/survey-line.script" \
    >"$work/survey-dialog.script"
cat "$work/survey-dialog.script" "$work/sync.script" >"$work/survey-sync.script"

# A plan opened with the journal of a cut run finishes it and says so in a box: whoever opens it first
# after the cut answers it, at the prompt or in a script.
opening_answer() { [ ! -e Bridge.jnl ] || echo OK; }
with_opening() { # SCRIPT: the script with the opening's box first where it is due
    [ ! -e Bridge.jnl ] || echo "$finished_at_open"
    cat "$1"
}

transfer() {
    "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails \
        --run SynchronizeBudgetSchedule >/dev/null || fail "the quantities could not pass to the plan"
}
# At the prompt: the budget-line dialog on ROW with the given actions, then the plan saved.
dialog_at_prompt() { # ROW ACTION...
    local row=$1
    shift
    { opening_answer; printf 'select %s\nrun BudgetLineDetails\n' "$row"; printf '%s\n' "$@"; printf 'save\nquit\n'; } |
        "$winproj" Bridge.mpp >prompt.out 2>&1 || fail "the dialog at the prompt failed: $(tail -n 5 prompt.out)"
    [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >>between.log
}
browser_at_prompt() { # ROW ACTION...
    local row=$1
    shift
    { opening_answer; printf 'view "Kova Proj Budget"\nselect %s\nrun BudgetLineDetails\n' "$row"; printf '%s\n' "$@"
        printf 'close\nview "Kova Proj Gantt"\nsave\nquit\n'; } |
        "$winproj" Bridge.mpp >prompt.out 2>&1 || fail "the browser at the prompt failed: $(tail -n 5 prompt.out)"
    # Its log, which the next command's replaces: the opening after the cut finishes the journal there.
    [ ! -e Bridge.log ] || tr -d '\r' <Bridge.log >>between.log
}
owned_sync() { "$winproj" --script <(with_opening "$work/plan-owned.script") Bridge.mpp --run SynchronizeBudgetSchedule; }
erp_sync() { "$winproj" --script <(with_opening "$work/sync.script") Bridge.mpp --run SynchronizeBudgetSchedule; }
newest() { # ELEMENT OBJECT: the number of the element's newest line of that cost object
    sqlite3 erp/DEMO.db "select seq_no from budget_line where ce_id = '$1' and cost_object = '$2' order by seq_no desc limit 1"
}

# The starts of the cases.
start_rebar() { # the plan owns; REBAR 12 typed under Foundations and saved
    transfer
    dialog_at_prompt "$foundations" 'pick cmbCostObj "MAT.REBAR Reinforcing steel"' 'type txtBudgetQuantity "12"' 'click cmdOK'
}
start_survey() { # the ERP owns; SURVEY of Permits unassigned, a new SURVEY 9 assigned and saved
    printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits" | "$winproj" Bridge.mpp >/dev/null ||
        fail "the assignment could not be removed"
    dialog_at_prompt "$permits" 'pick cmbCostType "Subcontracting"' 'pick cmbCostObj "SUB.SURVEY Land survey"' \
        'type txtBudgetQuantity "9"' 'choose optResAssgnt' 'click cmdOK'
}
start_unassigned() {
    printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits" | "$winproj" Bridge.mpp >/dev/null ||
        fail "the assignment could not be removed"
}
start_waiting() { # a new REBAR line waits in the ERP
    sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
        update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2,
        external_schedule = ''; insert into budget_line select * from t;"
}
start_derived() { # the plan owns; two elements derived from WP.BUILD, a child and a milestone below the first
    transfer
    local a=$((construction + 1)) derived="TO BE DERIVED FROM : WP.BUILD . BUILDING WORKS"
    printf '%s\n' "add \"East abutment\" $a" "indent $a" "set $a Text10 \"Work Package\"" "set $a Text15 BR20" \
        "set $a Text9 \"WP.BUILD . Building works\"" "set $a Flag3 true" \
        "add \"Piers\" $((a + 1))" "indent $((a + 1))" "indent $((a + 1))" "set $((a + 1)) Text1 BR25" \
        "set $((a + 1)) Text10 \"Work Package\"" "set $((a + 1)) Text15 \"$derived\"" "set $((a + 1)) Flag3 true" \
        "add \"Piers done\" $((a + 2))" "indent $((a + 2))" "set $((a + 2)) Text1 BRM7" "set $((a + 2)) Text10 Milestone" \
        "set $((a + 2)) Text15 \"$derived\"" "set $((a + 2)) Flag3 true" "set $((a + 2)) Duration 0" \
        "add \"West abutment\" $((a + 3))" "set $((a + 3)) Text10 \"Work Package\"" \
        "set $((a + 3)) Text15 BR20" "set $((a + 3)) Text9 \"WP.BUILD . Building works\"" "set $((a + 3)) Flag3 true" \
        save quit | "$winproj" Bridge.mpp >edits.out 2>&1 || fail "the derived elements could not be typed: $(tail -n 3 edits.out)"
}
start_like_elsewhere() { # start_rebar, and a line like it linked to another plan file
    start_rebar
    cp -a . "$work/probe-like" # the whole run's dates, to give the like line
    (cd "$work/probe-like" && KOVA_HOME=$PWD owned_sync >/dev/null) || fail "the probe run failed"
    local dates
    dates=$(sqlite3 "$work/probe-like/erp/DEMO.db" "select start_ts || '|' || finish_ts from budget_line
        where ce_id = 'BR21' and cost_object = 'REBAR' order by seq_no desc limit 1")
    rm -rf "$work/probe-like"
    sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
        update t set seq_no = (select max(seq_no) + 1 from budget_line where ce_id = 'BR21'), cost_object = 'REBAR',
        quantity = 12, required_quantity = 12, net_quantity = 12, start_ts = '${dates%|*}', finish_ts = '${dates#*|}',
        schedule_link = 3, external_schedule = 'Office.mpp'; insert into budget_line select * from t;"
}

# What users do in between.
none() { :; }
erp_quantity_15() {
    local n
    n=$(newest BR21 REBAR)
    printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "changeLine", "ce": "BR21", "line": %s, "quantity": 15, "requiredQuantity": 15}]}' \
        "$n" >change.json
    "$erp" change DEMO change.json >/dev/null || fail "kova-erp could not change line $n"
}
browser_quantity_11() { browser_at_prompt "$permits" 'click BottomBL' 'type txtBudgetQuantity "11"' 'click cmdSave'; }
browser_painting() { browser_at_prompt "$permits" 'click BottomBL' 'pick cmbCostObj "SUB.PAINTING Corrosion protection painting"' 'click cmdSave'; }
convert() {
    { opening_answer; printf 'select %s\nrun ConvertAssignmentsToTask\ntick chkSubcontracting\nclick cmdConvert\n\nsave\nquit\n' "$permits"; } |
        "$winproj" Bridge.mpp >convert.out 2>&1 || fail "Convert Assignments failed: $(tail -n 5 convert.out)"
}
erp_no_link() { sqlite3 erp/DEMO.db "update budget_line set schedule_link = 1, external_schedule = '' where ce_id = 'BR21' and seq_no = 9"; }
type_survey_again() {
    dialog_at_prompt "$permits" 'pick cmbCostType "Subcontracting"' 'pick cmbCostObj "SUB.SURVEY Land survey"' \
        'type txtBudgetQuantity "9"' 'choose optResAssgnt' 'click cmdOK'
}
type_painting() {
    dialog_at_prompt "$permits" 'pick cmbCostType "Subcontracting"' 'pick cmbCostObj "SUB.PAINTING Corrosion protection painting"' \
        'type txtBudgetQuantity "4"' 'choose optResAssgnt' 'click cmdOK'
}
remove_survey() { # the planner takes the SURVEY assignment off Permits and saves
    { opening_answer; printf 'unassign %s "SUB.SURVEY Land survey"\nsave\nquit\n' "$permits"; } | "$winproj" Bridge.mpp >remove.out 2>&1 ||
        fail "the assignment could not be removed: $(tail -n 3 remove.out)"
}
remove_type_again() { remove_survey && type_survey_again; }
plan_concrete() { # the cost object of the REBAR line set to concrete in the plan's own field, and saved
    local row
    row=$("$winproj" Bridge.mpp --dump | awk '$4 == "level" && index($0, "\"Reinforcing steel\"") && !found {print $1; found = 1}')
    [ -n "$row" ] || fail "the plan holds no REBAR line"
    { opening_answer; printf 'set %s Text3 "MAT.CONCRETE"\nsave\nquit\n' "$row"; } | "$winproj" Bridge.mpp >edit.out 2>&1 ||
        fail "the cost object could not be typed: $(tail -n 3 edit.out)"
}
survey_sync() { "$winproj" --script <(with_opening "$work/survey-sync.script") Bridge.mpp --select "$permits" --run BudgetLineDetails --run SynchronizeBudgetSchedule; }

# The state compared: the ERP's lines and elements, the plan's lines, codes and parent codes.
state() {
    sqlite3 erp/DEMO.db "select 'line', trim(ce_id), seq_no, cost_type, cost_object, employee, trade_group, quantity,
        required_quantity, schedule_link, external_schedule from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select 'element', trim(ce_id), trim(parent_ce_id), description, derived_from_sce
        from charge_element where project_id = 'BRIDGE' order by ce_id"
    "$winproj" Bridge.mpp --dump >dump.txt || fail "the plan does not open: $(tail -n 3 dump.txt)"
    # A line the plan let go of (no link) is named by the log where a case allows it.
    awk -f "$lines_awk" dump.txt | sed 1d | if [ -n "${allow_detached:-}" ]; then grep -v ' No Link ' || true; else cat; fi |
        if [ -n "${any_form:-}" ]; then sed -E 's/ (subtask +|assignment) / line /'; else cat; fi | sort
    awk '/^tasks/ {on = 1} /^[a-z]/ && !/^tasks/ {on = 0} on && /^  [0-9]+ uid [0-9]+ level / {name = $0; sub(/^.* level /, "", name)}
        on && /^    Text(1|15) / {print "code", name, $0}' dump.txt
}

# One run of a case: START, then COMMAND (cut at POINT unless it is "-"), BETWEEN, NEXT; its state.
run() { # DIR START COMMAND POINT BETWEEN NEXT
    local dir=$1 start=$2 command=$3 point=$4 between=$5 next=$6 rc=0
    copy_home "$work/connected" "$dir"
    cd "$dir"
    export KOVA_HOME=$dir
    "$start"
    case $point in
    -) "$command" >cut.out 2>&1 || fail "$dir: the command failed: $(tail -n 5 cut.out)" ;;
    write:*) KOVA_ERP_END_AFTER_WRITE=${point#write:} "$command" >cut.out 2>&1 || rc=$? ;;
    *) KOVA_CRASH_AT=$point "$command" >cut.out 2>&1 || rc=$? ;;
    esac
    [ "$point" = - ] || [ "$rc" = 137 ] || fail "$dir: the command was not cut off at $point (exit $rc): $(tail -n 5 cut.out)"
    "$between"
    "$next" >next.out 2>&1 || fail "$dir: the next command failed: $(tail -n 5 next.out)"
    state >state.txt
}

failures=""
# NAME START COMMAND POINT BETWEEN NEXT [LOG]: the cut run, then BETWEEN and NEXT, ends as the uncut run
# with BETWEEN and NEXT; with LOG, the cut run's log of NEXT holds a line that matches it (a difference
# the uncut run cannot show, named).
check() {
    local name=$1 log=${7:-}
    shift
    # KOVA_CASES picks cases by a pattern over their names, to look at some.
    [[ -z "${KOVA_CASES:-}" || $name =~ ${KOVA_CASES} ]] || return 0
    run "$work/$name-uncut" "$1" "$2" - "$4" "$5"
    run "$work/$name-cut" "$1" "$2" "$3" "$4" "$5"
    if ! diff -u "$work/$name-uncut/state.txt" "$work/$name-cut/state.txt" >"$work/$name.diff"; then
        failures+="$name: the cut run ends otherwise than the uncut one:"$'\n'"$(tail -n +3 "$work/$name.diff")"$'\n'
    fi
    # The logs of the cut side's commands after the cut: what a browser in between logged, and the next.
    touch "$work/$name-cut/between.log"
    if [ -n "$log" ] && ! cat "$work/$name-cut/between.log" "$work/$name-cut/Bridge.log" | tr -d '\r' | holds -xF "$log"; then
        failures+="$name: the log does not name the difference ($log): $(cat "$work/$name-cut/between.log" "$work/$name-cut/Bridge.log" | tr -d '\r')"$'\n'
    fi
    cd "$work"
}

# The write that creates the typed line, for a cut after the ERP made it and before its answer.
create_write() { # START COMMAND
    local n
    for n in $(seq 1 30); do
        rm -rf "$work/probe"
        copy_home "$work/connected" "$work/probe"
        (cd "$work/probe" && export KOVA_HOME=$PWD && "$1" && KOVA_ERP_END_AFTER_WRITE=$n "$2" >/dev/null 2>&1) || true
        if grep -q "^create-line" "$work/probe/Bridge.jnl" 2>/dev/null && ! grep -q "^created-line" "$work/probe/Bridge.jnl"; then
            echo "$n"
            return
        fi
    done
    fail "no write creates the typed line"
}

check created-quantity start_rebar owned_sync journal:created-line erp_quantity_15 owned_sync
check waiting-quantity start_survey erp_sync journal:created-line browser_quantity_11 erp_sync \
    '   Budget line 3 of Charge Element BR12 recovered from a run of this plan that was not saved: Kova created it for task "Permits", which now holds it. It is not created twice.'
check waiting-object start_survey erp_sync journal:created-line browser_painting erp_sync
check converted start_survey erp_sync journal:created-line convert erp_sync
# Uncut, the plan lets go of the line the ERP user unlinked; cut, the plan never held it: the ERP's rows
# and the plan's linked lines are the same, and the log names the line.
allow_detached=1 check unlinked-read start_waiting erp_sync before-save erp_no_link erp_sync \
    '   Budget line 9 of Charge Element BR21 recovered from a run of this plan that was not saved: Kova had linked it to the plan while a run read it, and links it to no plan now, so no line of the plan takes it; Kova keeps it as it is.'
check derived-codes start_derived owned_sync journal:element-code none owned_sync
check typed-same-id start_unassigned survey_sync journal:created-line type_painting erp_sync
# The line typed again is an assignment where the uncut run made both lines subtasks (the element had
# the resource already): the same lines on both sides, held in another form, and the log names the line.
# The dialog, the first command after the cut, finishes the journal before the line is typed again: the
# line the run asked for is gone then, and the one typed with its unique id never takes Kova's line.
any_form=1 check typed-same-again start_unassigned survey_sync journal:created-line type_survey_again erp_sync \
    '   Budget line 3 of Charge Element BR12 recovered from a run of this plan that was not saved: Kova created it for a line of the plan, but the plan'"'"'s line that asked for it is gone. It waits in Kova again and comes into the plan with the next synchronization.'
# The planner's later edits of the line the cut run made, saved before the next command: the line
# removed (and typed again), its cost object typed in the plan's own field.
check removed-saved start_survey erp_sync journal:created-line remove_survey erp_sync
check removed-typed-again start_survey erp_sync journal:created-line remove_type_again erp_sync
check object-in-field start_rebar owned_sync before-save plan_concrete owned_sync
if [[ -z "${KOVA_CASES:-}" || like-line-elsewhere =~ ${KOVA_CASES} ]]; then
    check like-line-elsewhere start_like_elsewhere owned_sync "write:$(create_write start_like_elsewhere owned_sync)" none owned_sync
fi

[ -z "$failures" ] || fail "$failures"
echo "recovery runs passed"
