#!/usr/bin/env bash
# End to end: a run cut off (killed at a named point or after a write to the ERP, or its plan's save
# failing), then what users do before the next run (nothing; the planner types a line on another
# element, of another cost type, or the same line again; a copy of the plan without its journal
# synchronises first; a new plan is saved over the plan; an ERP user links, or adds waiting, a line of
# the same cost object and dates; Kova deletes the run's lines; the journal is lost, damaged or another
# plan's), then the next command (the same one, Synchronize, Save Baseline). After each:
# - the plan opens;
# - every line the plan holds is held once and is a line Kova links to the plan, of the element it sits
#   under, with its cost type and cost object;
# - every ERP line the cut run made or linked is held by the plan, waits, or is named by the log; none
#   is left linked to the plan and held by no line of it (but where the plan was replaced or the journal
#   lost: nothing can tell then which lines the cut run made);
# - no baseline and no charge element exists twice;
# - a damaged journal, or another plan's, stops the next command before it writes to the ERP.
# Every named cut point must be reached by some row. Each case runs in a machine folder of its own
# (the program files shared), several at a time.
# Usage: interleaving_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
work=$(mktemp -d)
trap 'rm -rf "$KOVA_HOME"; [ -n "${KOVA_KEEP_CASES:-}" ] || rm -rf "$work"' EXIT
export winproj erp data work held_awk="$source/tools/winproj/held-lines.awk"

copy_home() { # FROM TO: a machine folder copied, the program files shared by hard links
    mkdir -p "$2"
    tar -C "$1" --exclude='*.exe' -cf - . | tar -C "$2" -xf -
    (cd "$1" && find . -name '*.exe') | while read -r f; do ln "$1/$f" "$2/$f"; done
}
export -f copy_home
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
connect_cmd() {
    if [ -e Bridge.mpp ]; then
        "$winproj" --script "$work/connect-again.script" --run ConnectProject
    else
        "$winproj" --script "$data/demo-connect.script" --run ConnectProject
    fi
}
baseline_cmd() { "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline; }
transfer_cmd() { "$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule; }
planowns_cmd() { "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
export -f connect_cmd baseline_cmd transfer_cmd planowns_cmd
rebar_cmd() { "$winproj" --script "$work/rebar.script" Bridge.mpp --select "$foundations" --run BudgetLineDetails --run SynchronizeBudgetSchedule; }
survey_cmd() { "$winproj" --script "$work/survey.script" Bridge.mpp --select "$permits" --run BudgetLineDetails --run SynchronizeBudgetSchedule; }
sync_cmd() { "$winproj" --script "$work/sync.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
plan_sync() { # ROW: the row's synchronisation of the plan as it stands
    if [ "$1" = rebar ] || [ "$1" = planowns ] || [ "$1" = transfer ]; then
        "$winproj" --script "$work/plan-owned.script" Bridge.mpp --run SynchronizeBudgetSchedule
    else
        "$winproj" --script "$work/sync.script" Bridge.mpp --run SynchronizeBudgetSchedule
    fi
}
export -f rebar_cmd survey_cmd sync_cmd plan_sync

copy_home "$KOVA_HOME" "$work/connected"

# One case: cut the row's command off at POINT, do MEANWHILE, run NEXT, check. Writes its outcome to
# results/ID: "reached" or "not reached" on its first line, then a line per failure.
run_case() { # ID ROW POINT MEANWHILE NEXT ELEMENT TASK OBJECT TYPE QUANTITY
    local id=$1 row=$2 point=$3 meanwhile=$4 next=$5 element=$6 task=$7 object=$8 type=$9 quantity=${10}
    local home="$work/case-$id" out="$work/results/$id"
    copy_home "$work/base-$row" "$home"
    cd "$home" || exit 1
    export KOVA_HOME="$home"
    bad() { echo "$row at $point, then $meanwhile, then $next: $*" >>"$out"; }
    lines() { sqlite3 erp/DEMO.db "select ce_id || ' ' || seq_no || ' ' || cost_type || ' ' || schedule_link || ' ' ||
        external_schedule from budget_line order by ce_id, seq_no"; }
    lines >before.txt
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
    # The lines the cut run made, or linked to the plan.
    lines >cut.txt
    cp Bridge.jnl cut.jnl 2>/dev/null || : >cut.jnl
    awk 'NR == FNR {was[$1 " " $2] = $4; next} $4 == 3 && was[$1 " " $2] != 3 {print $1, $2, $3}' before.txt cut.txt >made.txt
    case $meanwhile in
    nothing) ;;
    other-element | other-type | same-again)
        local at=$task ce_type=$type ce_object=$object qty=$quantity
        if [ "$meanwhile" = other-element ]; then at=$superstructure ce_type=1 ce_object=MAT.CONCRETE qty=7; fi
        if [ "$meanwhile" = other-type ]; then ce_type=5 ce_object=SUN.PERMIT qty=3; fi
        local new=$((at + 1))
        printf 'add "Typed line" %s\nindent %s\nset %s Text2 %s\nset %s Text3 %s\nset %s Text6 %s\nset %s Text8 2\nsave\nquit\n' \
            "$new" "$new" "$new" "$ce_type" "$new" "$ce_object" "$new" "$qty" "$new" |
            "$winproj" Bridge.mpp >typed.out 2>&1 || bad "the line could not be typed: $(tail -n 3 typed.out)" ;;
    copy-syncs)
        mkdir copy
        for f in Bridge.mpp Bridge.bce Bridge.lco Bridge.obs; do [ ! -e "$f" ] || cp "$f" copy/; done
        (cd copy && plan_sync "$row" >copy.out 2>&1) || true ;;
    new-plan-over)
        printf 'add Other\nsave\nquit\n' | "$winproj" New.mpp >new.out 2>&1 || bad "no new plan: $(tail -n 3 new.out)"
        cp New.mpp Bridge.mpp ;;
    erp-links | erp-waiting)
        local link=3 file=Bridge.mpp
        if [ "$meanwhile" = erp-waiting ]; then link=2 file=""; fi
        sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = '$element' limit 1;
            update t set seq_no = (select max(seq_no) + 1 from budget_line where ce_id = '$element'), cost_type = $type,
            cost_object = '${object##*.}', quantity = 99, required_quantity = 99, net_quantity = 99,
            start_ts = '$(cut -d' ' -f1 "$work/made-$row")', finish_ts = '$(cut -d' ' -f2 "$work/made-$row")',
            schedule_link = $link, external_schedule = '$file'; insert into budget_line select * from t;" ;;
    kova-deletes)
        while read -r ce seq _; do
            grep -q "^$ce $seq " before.txt || sqlite3 erp/DEMO.db "delete from budget_line where ce_id = '$ce' and seq_no = $seq"
        done <made.txt ;;
    journal-lost) rm -f Bridge.jnl ;;
    journal-damaged) [ ! -e Bridge.jnl ] || printf 'not a record\n' >>Bridge.jnl ;;
    journal-other) [ ! -e Bridge.jnl ] || sed -i '1s/plan=Bridge\.mpp/plan=Office.mpp/' Bridge.jnl ;;
    esac
    lines >meanwhile.txt
    rc=0
    case $next in
    same) "${row}_cmd" >next.out 2>&1 || rc=$? ;;
    sync) plan_sync "$row" >next.out 2>&1 || rc=$? ;;
    baseline) "$winproj" --script "$work/baseline.script" Bridge.mpp --run SaveBaseline >next.out 2>&1 || rc=$? ;;
    esac
    "$winproj" Bridge.mpp --dump >after.txt 2>&1 || { bad "the plan does not open: $(tail -n 3 after.txt)"; return; }
    lines >after.txt.erp
    if [ -e Bridge.jnl ] && { [ "$meanwhile" = journal-damaged ] || [ "$meanwhile" = journal-other ]; } &&
        [ "$(wc -l <Bridge.jnl)" -gt 1 ]; then
        [ "$rc" != 0 ] || bad "the command went on with a journal that is not this plan's whole one"
        cmp -s meanwhile.txt after.txt.erp || bad "the command wrote to the ERP with a journal that is not this plan's whole one"
        return
    fi
    # Every line the plan holds: once, linked to the plan in the ERP, of its element, cost type and object.
    awk -f "$held_awk" after.txt >held.txt
    awk '{print $2}' held.txt | sort | uniq -d | while read -r key; do bad "the plan holds $key twice"; done
    while read -r sits key ctype cobject; do
        local ce=${key%_*_*} seq=${key##*_}
        [ "$sits" = "$ce" ] || bad "$key is held by a line under $sits"
        [ "$(sqlite3 erp/DEMO.db "select cost_type || ' ' || cost_object || ' ' || schedule_link || ' ' || external_schedule
            from budget_line where ce_id = '$ce' and seq_no = $seq")" = "$ctype ${cobject##*.} 3 Bridge.mpp" ] ||
            bad "$key is held as $ctype $cobject, Kova has: $(sqlite3 erp/DEMO.db "select * from budget_line where ce_id = '$ce' and seq_no = $seq")"
    done <held.txt
    # Every line the cut run made or linked: held, waiting, or named in the log.
    if [ "$meanwhile" != journal-lost ] && [ "$meanwhile" != new-plan-over ]; then
        while read -r ce seq ctype; do
            local now
            now=$(sqlite3 erp/DEMO.db "select schedule_link || ' ' || external_schedule from budget_line where ce_id = '$ce' and seq_no = $seq")
            [ -n "$now" ] || continue # Kova deleted it
            case $now in
            "3 Bridge.mpp")
                # A command that did not run (a plan not connected refuses a synchronisation) leaves the
                # journal to the next one that does.
                grep -q " ${ce}_${ctype}_${seq} " held.txt || [ -e Bridge.jnl ] ||
                    bad "the ERP line $ce $seq the cut run made stays linked to the plan, held by none of its lines" ;;
            2*) ;;
            *)
                # A copy of the plan let go of a line whose create was never answered: nothing tells it
                # from any other line of Kova's then.
                if [ "$meanwhile" = copy-syncs ] && ! grep -qP "^(created|read)-line\t.*\tline=$seq(\t|$)" cut.jnl; then continue; fi
                grep -q "Budget line $seq of Charge Element $ce " Bridge.log copy/Bridge.log 2>/dev/null ||
                    bad "the ERP line $ce $seq the cut run made is unlinked ($now) and no log names it" ;;
            esac
        done <made.txt
    fi
    # Without its journal nothing tells the baseline the cut run made from one asked for anew.
    [ "$meanwhile" = journal-lost ] ||
        [ -z "$(sqlite3 erp/DEMO.db "select description from baseline group by project_id, description having count(*) > 1")" ] ||
        bad "a baseline exists twice"
    [ -z "$(sqlite3 erp/DEMO.db "select description from charge_element group by project_id, parent_ce_id, description
        having count(*) > 1")" ] || bad "a charge element exists twice"
    # A case that failed keeps its folder for a look (with KOVA_KEEP_CASES set).
    if [ "$(wc -l <"$out")" -le 1 ] || [ -z "${KOVA_KEEP_CASES:-}" ]; then cd "$work" && rm -rf "$home"; fi
}
export -f run_case

rows=(rebar survey sync connect baseline transfer planowns)
declare -A base=([connect]=fresh)
declare -A element=([rebar]=BR21 [survey]=BR12 [sync]=BR21 [connect]=BR21 [baseline]=BR21 [transfer]=BR21 [planowns]=BR21)
declare -A task=([rebar]=$foundations [survey]=$permits [sync]=$foundations [connect]=$foundations [baseline]=$foundations
    [transfer]=$foundations [planowns]=$foundations)
declare -A object=([rebar]=MAT.REBAR [survey]=SUB.SURVEY [sync]=MAT.REBAR [connect]=MAT.CONCRETE [baseline]=MAT.CONCRETE
    [transfer]=MAT.CONCRETE [planowns]=MAT.CONCRETE)
declare -A type=([rebar]=1 [survey]=4 [sync]=1 [connect]=1 [baseline]=1 [transfer]=1 [planowns]=1)
declare -A quantity=([rebar]=12 [survey]=9 [sync]=77 [connect]=430 [baseline]=430 [transfer]=430 [planowns]=430)
meanwhiles=(nothing other-element other-type same-again copy-syncs new-plan-over erp-links erp-waiting kova-deletes
    journal-lost journal-damaged journal-other)
nexts=(same sync baseline)
named_points=(before-save journal:create-line journal:created-line journal:read-line journal:connect journal:connected
    journal:ownership journal:ownership-set journal:save-baseline journal:saved-baseline journal:send-structure
    journal:new-element journal:element-code)
mkdir -p "$work/results"
: >"$work/cases.txt"
id=0
for row in "${rows[@]}"; do
    copy_home "$work/${base[$row]:-connected}" "$work/base-$row"
    (cd "$work/base-$row" && KOVA_HOME=$PWD && export KOVA_HOME && "prepare_$row")
    # What one whole run makes: the dates an ERP user's like line takes.
    copy_home "$work/base-$row" "$work/whole-$row"
    (cd "$work/whole-$row" && KOVA_HOME=$PWD && export KOVA_HOME && "${row}_cmd" >whole.out 2>&1) ||
        fail "$row: the whole run failed: $(tail -n 5 "$work/whole-$row/whole.out")"
    sqlite3 "$work/whole-$row/erp/DEMO.db" "select start_ts || ' ' || finish_ts from budget_line where ce_id = '${element[$row]}'
        and cost_object = '${object[$row]##*.}' order by seq_no desc limit 1" >"$work/made-$row"
    [ -s "$work/made-$row" ] || fail "$row: a whole run made no ${object[$row]} line"
    rm -rf "$work/whole-$row"
    # The points on the row's way: each tried once, so that the cases are laid only where a run is cut off.
    points=()
    for point in "${named_points[@]}" readonly:before-save $(seq -f 'write:%g' 1 20); do
        rc=0
        copy_home "$work/base-$row" "$work/probe"
        if [ "${point%%:*}" = write ]; then
            (cd "$work/probe" && KOVA_HOME=$PWD && export KOVA_HOME && KOVA_ERP_END_AFTER_WRITE=${point#write:} "${row}_cmd" >/dev/null 2>&1) || rc=$?
        else
            (cd "$work/probe" && KOVA_HOME=$PWD && export KOVA_HOME && KOVA_CRASH_AT=$point "${row}_cmd" >/dev/null 2>&1) || rc=$?
        fi
        [ -e "$work/probe/Bridge.jnl" ] && jnl=1 || jnl=0
        rm -rf "$work/probe"
        case $point in
        readonly:*) [ "$rc" != 0 ] && [ "$jnl" = 1 ] && points+=(failed-save) ;;
        write:*) [ "$rc" = 137 ] && points+=("$point") || break ;;
        *) [ "$rc" = 137 ] && points+=("$point") ;;
        esac
    done
    # Each point meets every intervention; the next command turns with both, so that each
    # intervention meets every next command over the points.
    p=0
    for point in "${points[@]}"; do
        m=0
        for meanwhile in "${meanwhiles[@]}"; do
            echo "$id $row $point $meanwhile ${nexts[$(((p + m) % ${#nexts[@]}))]} ${element[$row]} ${task[$row]} ${object[$row]} ${type[$row]} ${quantity[$row]}" >>"$work/cases.txt"
            id=$((id + 1)) m=$((m + 1))
        done
        p=$((p + 1))
    done
done
# KOVA_CASES picks cases by a pattern over their lines ("ID ROW POINT MEANWHILE NEXT ..."), to look at some.
if [ -n "${KOVA_CASES:-}" ]; then grep -E "$KOVA_CASES" "$work/cases.txt" >"$work/picked.txt" || true; mv "$work/picked.txt" "$work/cases.txt"; fi
xargs -P "${KOVA_TEST_JOBS:-6}" -L 1 bash -c 'run_case "$@"' _ <"$work/cases.txt"

reached=0 failures=""
while read -r id row point _; do
    [ -s "$work/results/$id" ] || { failures+="case $id ($row at $point) left no outcome"$'\n'; continue; }
    if [ "$(head -n 1 "$work/results/$id")" = reached ]; then
        reached=$((reached + 1))
        echo "$point" >>"$work/reached-points"
    fi
    failures+=$(tail -n +2 "$work/results/$id")
    [ "$(wc -l <"$work/results/$id")" -le 1 ] || failures+=$'\n'
done <"$work/cases.txt"
[ -n "${KOVA_CASES:-}" ] || for point in "${named_points[@]}" failed-save write:1; do
    grep -qx "$point" "$work/reached-points" || failures+="the cut point $point is reached by no row"$'\n'
done
[ -z "$failures" ] || fail "$(printf '%s' "$failures" | sort | uniq | head -n 40)"
echo "interleaving runs passed: $reached cases cut off, $(wc -l <"$work/cases.txt") in all"
