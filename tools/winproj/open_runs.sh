#!/usr/bin/env bash
# End to end: a plan whose run was cut off is finished the moment it is opened, before the planner can act
# on it. A table over the cut points of a synchronisation (before Kova made the new line, after, before the
# save) and what the planner does on opening:
# - open: the plan opens at the prompt; one box says the run was finished and names the log; the journal is
#   gone, the plan saved with what Kova made, the log holds the finishing;
# - kova-down: Kova is not started; one box says what waits and why, and plan, journal and Kova stay as they
#   were; the next command, Kova started, finishes it as the command door does;
# - kova-fails: Kova is reached but a look-up of the finishing fails: the same, the log naming the failure;
# - in-use: another planning program holds the plan, which opens read-only; the same, once;
# - dump: winproj --dump only looks: plan, journal and log stay as they were.
# Each row then runs the next synchronisation and must end as the uncut run does (the sync run whole, then
# the same sync again): Kova's lines, links, elements and baselines, and the plan's budget lines.
# Then two doors, one conclusion: a door whose command does not save (Save Baseline cancelled) puts a line
# back to waiting; the next door reads that conclusion in the journal instead of taking the waiting line
# for an ERP user's doing ("keeps it as it is") while the same synchronisation links it into the plan. Once
# with each door in a process of its own, once with both in one process whose opening could not reach Kova.
# Usage: open_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

finished_box='box OK contains "has been finished now that the plan is open"'
erp_state() {
    sqlite3 erp/DEMO.db "select ce_id, cost_type, cost_object, seq_no, schedule_link, external_schedule, quantity,
        required_quantity, start_ts, finish_ts from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select * from external_schedule_link"
    sqlite3 erp/DEMO.db "select ce_id, parent_ce_id, sched_start_ts, sched_finish_ts from charge_element order by ce_id"
    sqlite3 erp/DEMO.db "select description, status from baseline order by baseline_id"
}
# The plan's tasks with their integration fields, as the dump shows them (unique ids left out).
plan_state() { "$winproj" Bridge.mpp --dump | grep -v -i 'uniqueid\|^  "KovaBaseline"'; }
rebar_lines() { sqlite3 erp/DEMO.db "select count(*) from budget_line where ce_id = 'BR21' and cost_object = 'REBAR'"; }
snapshot() { rm -rf "snap-$1"; mkdir "snap-$1"; cp -a erp Bridge.* "snap-$1/"; }
restore() { rm -rf erp Bridge.* .Bridge.mpp.lock; cp -a "snap-$1"/. .; }
sync_script() { # [BOX]: the next synchronisation's script, the opening's box first where one is due
    { [ -z "${1:-}" ] || echo "$1"; cat "$data/demo-budget-sync-netchange.script"; } >next.script
}
cut_sync() { # POINT
    set +e
    KOVA_CRASH_AT=$1 "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp \
        --run SynchronizeBudgetSchedule >cut.out 2>&1
    local rc=$?
    set -e
    [ "$rc" != 0 ] && [ -s Bridge.jnl ] || fail "the synchronisation was not cut at $1 (exit $rc): $(tail -n 3 cut.out)"
}

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
"$winproj" Bridge.mpp <"$data/demo-budget-sync-edits1.txt" >/dev/null || fail "the plan could not be edited"
snapshot start

# The measure: the synchronisation run whole, then the same synchronisation again.
sync_script
"$winproj" --script next.script Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null 2>&1 || fail "the uncut sync failed"
"$winproj" --script next.script Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null 2>&1 || fail "the uncut sync again failed"
erp_state >uncut-erp.txt
plan_state >uncut-plan.txt
[ "$(rebar_lines)" = 1 ] || fail "the uncut run does not hold one REBAR line: $(rebar_lines)"

rows=0
for point in journal:create-line journal:created-line before-save; do
    for action in open kova-down kova-fails in-use dump; do
        row="$point+$action"
        restore start
        cut_sync "$point"
        cp Bridge.mpp cut.mpp
        cp Bridge.jnl cut.jnl
        erp_state >cut-erp.txt
        rm -f Bridge.log
        box=""
        case $action in
        open)
            printf 'OK\nquit\n' | "$winproj" Bridge.mpp >open.out 2>&1 || fail "$row: the plan did not open: $(tail -n 5 open.out)"
            [ "$(grep -c '^+-- A run of this plan that was cut off' open.out)" = 1 ] ||
                fail "$row: the opening did not say once that the run was finished: $(cat open.out)"
            holds "The log says what was finished: .*Bridge.log" open.out || fail "$row: the box does not name the log"
            [ ! -e Bridge.jnl ] || fail "$row: the journal is still there after the opening: $(cat Bridge.jnl)"
            holds '^\*\*\* Process \*\*\* Finishing a run of this plan that was not saved' Bridge.log ||
                fail "$row: the log does not hold the finishing"
            holds '^The Microsoft Project file is saved' Bridge.log || fail "$row: the log does not say the plan was saved"
            # What Kova made is in the plan, once; what it never made waits, and Kova made nothing more.
            erp_state | cmp -s cut-erp.txt - || fail "$row: the opening changed Kova"
            if [ "$point" = journal:create-line ]; then
                [ "$(rebar_lines)" = 0 ] || fail "$row: Kova holds a REBAR line it was never asked for"
            else
                [ "$("$winproj" Bridge.mpp --dump | grep -c 'Text20 "BR21_1_5"')" = 1 ] ||
                    fail "$row: the plan does not hold Kova's line 5 once after the opening"
            fi
            ;;
        kova-down | kova-fails | in-use | dump)
            if [ "$action" = kova-fails ]; then
                # Kova is reached, but its budget lines cannot be read: the finishing's look-up fails.
                sqlite3 erp/DEMO.db "alter table budget_line rename to budget_line_away"
                printf 'OK\nquit\n' | "$winproj" Bridge.mpp >open.out 2>&1 || fail "$row: the plan did not open: $(tail -n 5 open.out)"
                sqlite3 erp/DEMO.db "alter table budget_line_away rename to budget_line"
                holds "cannot be finished now: a step of it failed, as the log .*Bridge.log says" open.out ||
                    fail "$row: the box does not say why: $(cat open.out)"
                holds "could not be finished" Bridge.log || fail "$row: the log does not name the failed step: $(cat Bridge.log)"
            elif [ "$action" = kova-down ]; then
                "$erp" config DEMO --started no >/dev/null
                printf 'OK\nquit\n' | "$winproj" Bridge.mpp >open.out 2>&1 || fail "$row: the plan did not open: $(tail -n 5 open.out)"
                holds "cannot be finished now: Kova cannot be reached" open.out || fail "$row: the box does not say why: $(cat open.out)"
                "$erp" config DEMO --started yes >/dev/null
            elif [ "$action" = in-use ]; then
                # Another planning program holds the plan: opened while Kova could not be reached, it waits
                # at its own box, holding the plan, having changed nothing.
                "$erp" config DEMO --started no >/dev/null
                rm -f hold
                mkfifo hold
                "$winproj" Bridge.mpp <hold >holder.out 2>&1 &
                holder=$!
                exec 3>hold
                for _ in $(seq 300); do holds "cannot be finished now" holder.out && break; sleep 0.1; done
                holds "cannot be finished now" holder.out || fail "$row: the holder did not open the plan: $(cat holder.out)"
                "$erp" config DEMO --started yes >/dev/null
                printf 'OK\nOK\nquit\n' | "$winproj" Bridge.mpp >open.out 2>&1 || fail "$row: the plan did not open: $(tail -n 5 open.out)"
                printf 'OK\nquit\n' >&3
                exec 3>&-
                wait "$holder" || true
                holds "is in use by another user or program" open.out || fail "$row: the plan did not open read-only: $(cat open.out)"
                holds "cannot be finished now: this plan cannot be saved where it is, it is open read-only" open.out ||
                    fail "$row: the box does not say why: $(cat open.out)"
            else
                "$winproj" Bridge.mpp --dump >open.out 2>&1 || fail "$row: the plan does not dump: $(tail -n 5 open.out)"
                holds -i "run KovaProjectOpen\|cut off" open.out && fail "$row: the dump ran the integration: $(cat open.out)"
                [ ! -e Bridge.log ] || fail "$row: the dump wrote the log"
            fi
            if [ "$action" != dump ]; then
                [ "$(grep -c '^+-- A run of this plan that was cut off' open.out)" = 1 ] || fail "$row: not said once: $(cat open.out)"
                holds "Waiting to be finished: 1 budget line asked of Kova" open.out || fail "$row: the box does not name what waits"
                holds "Kova's line\|has been finished" open.out && fail "$row: the opening claims to have finished"
            fi
            # Nothing changed on either side; the next command finishes it.
            cmp -s cut.mpp Bridge.mpp || fail "$row: the plan's file changed"
            cmp -s cut.jnl Bridge.jnl || fail "$row: the journal changed"
            erp_state | cmp -s cut-erp.txt - || fail "$row: Kova changed"
            box=$finished_box
            ;;
        esac
        sync_script "$box"
        "$winproj" --script next.script Bridge.mpp --run SynchronizeBudgetSchedule >next.out 2>&1 ||
            fail "$row: the next synchronisation failed: $(tail -n 5 next.out)"
        [ ! -e Bridge.jnl ] || fail "$row: the journal stayed after the next synchronisation"
        erp_state | diff -u uncut-erp.txt - >erp.diff || fail "$row: Kova differs from the uncut run: $(cat erp.diff)"
        plan_state | diff -u uncut-plan.txt - >plan.diff || fail "$row: the plan differs from the uncut run: $(cat plan.diff)"
        rows=$((rows + 1))
    done
done

# Two doors, one conclusion. The plan's line that asked for Kova's line 5 is moved up a level while Kova
# cannot be reached (the opening says so and leaves the run waiting), so the finishing puts line 5 back to
# waiting; the synchronisation then brings it into the plan. No door may say Kova keeps it as it is.
two_doors() { # NAME [LINE [TYPE]]: the line (5, of cost type 1) the first door put back to waiting
    local log=$1.log n=${2:-5} type=${3:-1}
    tr -d '\r' <Bridge.log >"$log"
    holds "Kova no longer links it to this plan and keeps it as it is\|links it to no plan now" "$log" &&
        fail "$1: a later door took the first door's line for an ERP user's: $(cat "$log")"
    holds "Budget line $n of Charge Element BR21 .*It waits in Kova again" first.log ||
        fail "$1: the first door did not put line $n back to waiting: $(cat first.log)"
    [ "$(sqlite3 erp/DEMO.db "select schedule_link from budget_line where ce_id = 'BR21' and seq_no = $n")" = 3 ] ||
        fail "$1: line $n is not linked to the plan after the synchronisation"
    [ "$("$winproj" Bridge.mpp --dump | grep -c "Text20 \"BR21_${type}_$n\"")" = 1 ] || fail "$1: the plan does not hold line $n once"
    [ ! -e Bridge.jnl ] || fail "$1: the journal stayed"
}
cancelled='click frmSaveBaseline.cmdCancel
box No contains "Would you like to view it now?"'
waits_box='box OK contains "cannot be finished now: Kova cannot be reached"'
restore start
cut_sync before-save
"$erp" config DEMO --started no >/dev/null
printf 'OK\noutdent 15\nsave\nquit\n' | "$winproj" Bridge.mpp >moved.out 2>&1 || fail "the line could not be moved: $(cat moved.out)"
"$erp" config DEMO --started yes >/dev/null
snapshot moved

# Each door in a process of its own: the first (Save Baseline, cancelled) opens the plan, which finishes it.
{ echo "$finished_box"; echo "$cancelled"; } >first.script
"$winproj" --script first.script Bridge.mpp --run SaveBaseline >first.out 2>&1 || fail "the cancelled Save Baseline failed: $(tail -n 5 first.out)"
tr -d '\r' <Bridge.log >first.log
sync_script
"$winproj" --script next.script Bridge.mpp --run SynchronizeBudgetSchedule >second.out 2>&1 ||
    fail "the synchronisation after the first door failed: $(tail -n 5 second.out)"
two_doors apart

# Both doors in one process whose opening could not reach Kova: Kova is started while it waits before the
# first command, whose door finishes the run and does not save; the second door reads what it concluded.
doors_in_one_process() { # NAME [LINE [TYPE]]
    "$erp" config DEMO --started no >/dev/null
    { echo "$waits_box"; echo "$cancelled"; cat "$data/demo-budget-sync-netchange.script"; } >doors.script
    KOVA_CRASH_AT=stop:run:SaveBaseline "$winproj" --script doors.script Bridge.mpp --run SaveBaseline \
        --run SynchronizeBudgetSchedule >doors.out 2>&1 &
    local doors=$!
    for _ in $(seq 300); do [ "$(awk '{print $3}' "/proc/$doors/stat" 2>/dev/null)" = T ] && break; sleep 0.1; done
    [ "$(awk '{print $3}' "/proc/$doors/stat")" = T ] || fail "$1: the run did not stop before its first command"
    "$erp" config DEMO --started yes >/dev/null
    kill -CONT "$doors"
    wait "$doors" || fail "$1: the two doors in one process failed: $(tail -n 5 doors.out)"
    # The first door's lines head the log; the synchronisation's log goes on after them.
    tr -d '\r' <Bridge.log >first.log
    holds "Budget line ${2:-5} of Charge Element BR21 .*an earlier command finished that run and put it back to waiting in Kova" first.log ||
        fail "$1: the second door did not read the first door's conclusion: $(cat first.log)"
    two_doors "$@"
}
restore moved
doors_in_one_process together
# A line Kova linked to the plan while the cut synchronisation read it (a new REBAR line that waited in
# Kova), which the plan never recorded: the first door puts it back to waiting, the second reads that.
restore start
sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
    update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2,
    external_schedule = ''; insert into budget_line select * from t;"
cut_sync before-save
grep -q '^read-line	.*	line=9$' Bridge.jnl || fail "the cut synchronisation did not read the waiting line: $(cat Bridge.jnl)"
doors_in_one_process read 9 "$(sqlite3 erp/DEMO.db "select cost_type from budget_line where ce_id = 'BR21' and seq_no = 9")"

echo "open runs passed: $rows rows, two doors apart and together, a read line's two doors"
