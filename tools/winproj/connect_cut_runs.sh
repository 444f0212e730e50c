#!/usr/bin/env bash
# End to end: a connect cut off, then the next command, as a user would run them. The plan has the demo's
# lines and KOVA_CONNECT_LINES more waiting in the ERP (1200; the issue's plan had 20000), so that the
# connect links them over many pages and commits.
# 1. The table of kill points: the connect killed at each of its named points and after each of its
#    writes to the ERP (every one of the first five, then every KOVA_CONNECT_WRITE_STEP-th, 1), then either
#    the connect asked again or a plain synchronisation. Where Kova took the connect, both complete it:
#    the ERP's lines, links and the plan's budget lines are then exactly what one whole connect (and the
#    same synchronisation) leaves, no line is held twice, the journal is gone. Where Kova did not take it,
#    the synchronisation finds the plan not connected, Kova holds nothing of it, and the connect asked
#    again is one whole connect.
# 2. Random kills (KOVA_CONNECT_KILLS of them, 6) of the same connect from outside, each followed by the
#    connect asked again: one whole connect.
# 3. A link of the plan's file name that holds another ownership than the cut connect asked: the planner
#    is asked; No leaves Kova as it is and the plan unconnected (asked again by the next command), Yes
#    completes the connect on it.
# 4. A plan saved since the cut: only Connect Project completes the connect, and asks first (the plan file may
#    be another plan saved over it).
# Usage: connect_cut_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
awk_lines="$source/tools/winproj/budget-lines.awk"
extra=${KOVA_CONNECT_LINES:-1200}
step=${KOVA_CONNECT_WRITE_STEP:-1}

# The demo's waiting lines copied, with numbers of their own, until there are $extra more of them.
base=$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 2 and project_id = 'BRIDGE' and plan_id = 'MAIN'")
[ "$base" -gt 0 ] || fail "the demo ERP has no waiting lines"
{
    echo "create temp table base as select * from budget_line where schedule_link = 2 and project_id = 'BRIDGE' and plan_id = 'MAIN';"
    for k in $(seq 1 $(((extra + base - 1) / base))); do
        echo "create temp table t as select * from base; update t set seq_no = seq_no + 100 * $k,"
        echo "    required_quantity = required_quantity + $k; insert into budget_line select * from t; drop table t;"
    done
} | sqlite3 erp/DEMO.db
waiting=$(sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 2 and project_id = 'BRIDGE' and plan_id = 'MAIN'")
[ "$waiting" -gt "$extra" ] || fail "the ERP has only $waiting waiting lines"

# What must come out the same, whether or not the connect was cut off on the way.
state() {
    sqlite3 erp/DEMO.db "select 'line', ce_id, seq_no, cost_type, cost_object, required_quantity, schedule_link,
        external_schedule from budget_line order by ce_id, seq_no"
    sqlite3 erp/DEMO.db "select 'link', project_id, plan_id, ce_id, ownership, external_schedule
        from external_schedule_link order by 2, 3, 4"
    "$winproj" Bridge.mpp --dump >state-dump.txt || fail "the plan does not open: $(tail -n 3 state-dump.txt)"
    awk -f "$awk_lines" state-dump.txt | sort
    grep -E '^  "Kova(Project|ProjectPlan|ConnectionNode)" ' state-dump.txt || true
}
# A key the plan holds twice.
twice() { awk -f "$awk_lines" state-dump.txt | awk 'NF > 1 && $NF ~ /_[0-9]+_[0-9]+$/ {print $NF}' | sort | uniq -d; }
snapshot() { rm -rf "snap-$1"; mkdir "snap-$1"; cp -a erp "snap-$1/"; cp -a Bridge.* "snap-$1/" 2>/dev/null || true; }
restore() {
    rm -rf erp Bridge.* .Bridge.mpp.lock
    cp -a "snap-$1/erp" .
    cp -a "snap-$1"/Bridge.* . 2>/dev/null || true
}
connect_new() { "$winproj" --script "$data/demo-connect.script" --run ConnectProject; }
# Connecting a new plan again where a cut connect left Bridge.mpp replaces that file, as the user answers.
sed '/^saveas "Bridge.mpp"$/a box Yes contains "already exists. Do you want to replace it?"' \
    "$data/demo-connect.script" >connect-again.script
connect_again() { "$winproj" --script connect-again.script --run ConnectProject; }
sync_plan() { "$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule; }
# The synchronisation of the plan a cut connect left: the opening finishes that run first, in one box.
sync_after_cut() {
    "$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" --transcript next.transcript Bridge.mpp \
        --run SynchronizeBudgetSchedule
}
linked_lines() { sqlite3 erp/DEMO.db "select count(*) from budget_line where schedule_link = 3 and external_schedule = 'Bridge.mpp'"; }
links() { sqlite3 erp/DEMO.db "select count(*) from external_schedule_link"; }

snapshot start
[ "$(linked_lines)" = 0 ] && [ "$(links)" = 0 ] || fail "the start already links lines to Bridge.mpp"
started=$(date +%s.%N)
connect_new >whole.out 2>&1 || fail "the whole connect failed: $(tail -n 5 whole.out)"
whole_seconds=$(echo "$(date +%s.%N) - $started" | bc -l)
state >expected-connect.txt
[ -z "$(twice)" ] || fail "a whole connect holds lines twice: $(twice)"
[ "$(linked_lines)" -ge "$waiting" ] || fail "a whole connect linked $(linked_lines) of $waiting lines"
sync_plan >whole-sync.out 2>&1 || fail "the whole synchronisation failed: $(tail -n 5 whole-sync.out)"
state >expected-sync.txt

# 1. The kill points.
points=(journal:connect journal:connected journal:read-line before-save)
for k in $(seq 1 400); do points+=("write:$k"); done
# A row that fails is noted and the table goes on, so that a run shows every failing row.
# (KOVA_CONNECT_POINTS=no leaves the table out, for random kills of a large connect alone.)
if [ "${KOVA_CONNECT_POINTS:-yes}" = yes ]; then
    cut=0 taken=0 completed=0
    : >failures.txt
    bad() { echo "$point, then $next: $*" >>failures.txt; }
    for point in "${points[@]}"; do
        if [ "${point%%:*}" = write ]; then
            k=${point#write:}
            [ "$k" -le 5 ] || [ $((k % step)) = 0 ] || continue
        fi
        for next in connect sync; do
            restore start
            rc=0
            if [ "${point%%:*}" = write ]; then
                KOVA_ERP_END_AFTER_WRITE=${point#write:} connect_new >cut.out 2>&1 || rc=$?
            else
                KOVA_CRASH_AT=$point connect_new >cut.out 2>&1 || rc=$?
            fi
            if [ "$rc" = 0 ]; then
                # Past the connect's last write: the rest of the write points are not on its way.
                [ "${point%%:*}" = write ] && break 2
                fail "the connect was not cut off at $point"
            fi
            [ "$rc" = 137 ] || fail "the connect at $point failed instead of being cut off: $(tail -n 5 cut.out)"
            [ -s Bridge.jnl ] || fail "the connect cut off at $point left no journal"
            cut=$((cut + 1))
            was_taken=$(links)
            if [ "$next" = connect ]; then
                connect_again >next.out 2>&1 || { bad "Connect Project again failed: $(tail -n 3 next.out)"; continue; }
                state >got.txt
                diff -u expected-connect.txt got.txt >got.diff ||
                    { bad "Connect Project again differs from one whole connect: $(head -n 40 got.diff)"; continue; }
            elif [ "$was_taken" = 1 ]; then
                # The opening completes the connect and saves the plan; the synchronisation runs on it.
                sync_after_cut >next.out 2>&1 || { bad "the synchronisation failed: $(tail -n 3 next.out)"; continue; }
                state >got.txt
                diff -u expected-sync.txt got.txt >got.diff ||
                    { bad "differs from a whole connect and the same synchronisation: $(head -n 40 got.diff)"; continue; }
                completions=$(tr -d '\r' <Bridge.log | grep -c "is completed now, with the choices it was made with" || :)
                [ "$completions" = 1 ] ||
                    { bad "the log says $completions times that the connect was completed: $(tr -d '\r' <Bridge.log)"; continue; }
                taken=$((taken + 1))
            else
                # Kova never took it: nothing of it to complete, and nothing of it left in Kova. The opening
                # says the connect waits for Connect Project (the journal stays, the plan is not saved); the
                # synchronisation then finds the plan not connected.
                sync_after_cut >next.out 2>&1 || :
                holds "and the plan was never saved connected" next.transcript ||
                    { bad "not taken by Kova, the opening did not say the connect waits: $(tail -n 3 next.out)"; continue; }
                tr -d '\r' <Bridge.log | holds "was not made: Kova holds no connection of Bridge.mpp to it" ||
                    { bad "not taken by Kova, the log does not say so: $(tr -d '\r' <Bridge.log)"; continue; }
                [ -e Bridge.jnl ] || { bad "not taken by Kova, the opening removed the journal"; continue; }
                [ "$(links)" = 0 ] && [ "$(linked_lines)" = 0 ] ||
                    { bad "not taken by Kova, Kova holds $(links) links and $(linked_lines) lines of it"; continue; }
                connect_again >next.out 2>&1 || { bad "a connect after it failed: $(tail -n 3 next.out)"; continue; }
                state >got.txt
                diff -u expected-connect.txt got.txt >got.diff ||
                    { bad "a connect after it differs from one whole connect: $(head -n 40 got.diff)"; continue; }
            fi
            [ -z "$(twice)" ] || { bad "the plan holds lines twice: $(twice)"; continue; }
            [ ! -e Bridge.jnl ] || { bad "the journal is still there"; continue; }
            completed=$((completed + 1))
        done
    done
    [ ! -s failures.txt ] || fail "$((cut - completed)) of $cut cut connects were not completed by the next command:
    $(cat failures.txt)"
    [ "$taken" -ge 5 ] || fail "only $taken cuts came after Kova took the connect"
    echo "kill points: $cut connects cut off, $completed completed by the next command ($taken by a synchronisation)"
fi

# 2. Random kills from outside, at moments spread over the whole connect's time.
kills=${KOVA_CONNECT_KILLS:-6}
killed=0
for i in $(seq 1 "$kills"); do
    restore start
    # The program itself, so that the kill reaches it.
    "$winproj" --script "$data/demo-connect.script" --run ConnectProject >killed.out 2>&1 &
    run=$!
    sleep "$(echo "$whole_seconds * ($i - 0.5 + $RANDOM / 32768 * 0.5) / $kills" | bc -l)"
    kill -9 "$run" 2>/dev/null || :
    wait "$run" 2>/dev/null || :
    at="random kill $i ($(links) link, $(linked_lines) lines linked)"
    if [ -e Bridge.jnl ]; then killed=$((killed + 1)); fi
    if [ ! -e Bridge.jnl ] && "$winproj" Bridge.mpp --dump 2>/dev/null | holds '^  "KovaProject" .*BRIDGE'; then
        : # killed after the plan was saved connected: nothing was cut off
    elif [ -e Bridge.mpp ]; then
        connect_again >next.out 2>&1 || fail "$at, then Connect Project again: it failed: $(tail -n 5 next.out)"
    else
        connect_new >next.out 2>&1 || fail "$at, then Connect Project again: it failed: $(tail -n 5 next.out)"
    fi
    state >got.txt
    diff -u expected-connect.txt got.txt >got.diff || fail "$at, then Connect Project again, differs from one whole connect: $(head -n 40 got.diff)"
    [ ! -e Bridge.jnl ] || fail "$at: the journal is still there"
done
echo "random kills: $kills, $killed of them with a journal left, each connected again as one whole connect"

# 3. A link of the plan's file name with another ownership than the cut connect asked.
question="Kova holds a connection of a plan file named Bridge.mpp to Kova Project BRIDGE"
restore start
set +e
KOVA_CRASH_AT=before-save connect_new >cut.out 2>&1
set -e
[ "$(links)" = 1 ] && [ "$(linked_lines)" -ge "$waiting" ] || fail "the connect cut before its save made no link or linked no lines"
sqlite3 erp/DEMO.db "update external_schedule_link set ownership = 2"
snapshot other-ownership
# The opening asks. No: the run waits, said in one box, and the synchronisation's door, finishing the
# same journal in the same session, keeps the answer (the question is not asked twice) and finds the plan
# not connected. Yes (in a later session, which asks again): the opening completes the connect.
printf 'box No contains "%s"\n%s\nbox OK contains "Cannnot continue with the Process"\n' "$question" "$connect_waits_at_open" >no.script
{ printf 'box Yes contains "%s"\n%s\n' "$question" "$finished_at_open"; cat "$data/demo-budget-sync-netchange.script"; } >yes.script
"$winproj" --script no.script --transcript no.transcript Bridge.mpp --run SynchronizeBudgetSchedule >no.out 2>&1 || :
! holds "script failure" no.transcript || fail "No at the opening: $(grep -A3 'script failure' no.transcript)"
[ "$(grep -c "$question" no.transcript)" = 1 ] || fail "the planner was asked $(grep -c "$question" no.transcript) times what Kova holds"
holds "No: Kova keeps it as it is" no.transcript || fail "the planner was not asked what Kova holds: $(tail -n 5 no.transcript)"
holds "ownership MsP). A connect of this plan that was not saved asked for it with ownership Kova" no.transcript ||
    fail "the question does not say what Kova holds: $(grep -i 'kova holds' no.transcript)"
[ "$(sqlite3 erp/DEMO.db "select ownership from external_schedule_link")" = 2 ] && [ "$(linked_lines)" -ge "$waiting" ] ||
    fail "No changed Kova: $(links) links, $(linked_lines) lines linked"
tr -d '\r' <Bridge.log | holds "stays as Kova holds it: the plan was never saved connected, and the planner answered" ||
    fail "the log does not say the link stays: $(tr -d '\r' <Bridge.log)"
[ -s Bridge.jnl ] || fail "No removed the journal"
# Two finishings (the opening's and the door's), one line each: the link left as Kova holds it.
[ "$(tr -d '\r' <Bridge.log | grep -c "stays as Kova holds it")" = 2 ] ||
    fail "the log does not say once a finishing that the link stays: $(tr -d '\r' <Bridge.log)"
"$winproj" --script yes.script --transcript yes.transcript Bridge.mpp --run SynchronizeBudgetSchedule >yes.out 2>&1 ||
    fail "Yes, then the synchronisation, failed: $(tail -n 5 yes.transcript)"
state >got.txt
diff -u expected-sync.txt got.txt >got.diff || fail "Yes differs from a whole connect and the same synchronisation: $(head -n 40 got.diff)"
[ ! -e Bridge.jnl ] || fail "Yes left the journal"
echo "another ownership: No leaves Kova as it is, Yes completes the connect"

# 4. The plan saved since the cut (here while Kova could not be reached, with a task of the planner's):
# the opening (then a synchronisation) does not complete the connect over the planner's work and says
# so, in its box and the log; Connect Project then completes it, the planner letting the structure
# replace the plan's tasks.
restore start
set +e
KOVA_CRASH_AT=before-save connect_new >cut.out 2>&1
set -e
"$erp" config DEMO --started no >/dev/null
# The opening says the run waits, Kova not reached: the planner answers OK, then edits.
printf 'OK\nadd "Own task" 1\nsave\nquit\n' | "$winproj" --transcript edit.transcript Bridge.mpp >edit.out 2>&1 ||
    fail "the plan could not be edited: $(tail -n 3 edit.out)"
holds "it cannot be finished now" edit.transcript || fail "the opening without Kova did not say the run waits: $(head -n 5 edit.transcript)"
"$erp" config DEMO --started yes >/dev/null
printf '%s\nbox OK contains "Cannnot continue with the Process"\n' "$connect_waits_at_open" >saved-since.script
"$winproj" --script saved-since.script --transcript next.transcript Bridge.mpp --run SynchronizeBudgetSchedule >next.out 2>&1 || :
! holds "script failure" next.transcript || fail "a plan saved since the cut, opened: $(grep -A3 'script failure' next.transcript)"
tr -d '\r' <Bridge.log | holds "is not completed here: the plan was saved since, and what the planner did then stands" ||
    fail "a plan saved since the cut: the log does not say the connect waits for Connect Project: $(tr -d '\r' <Bridge.log)"
# Nothing in that log says the opposite: no line tells the connect completed, or a line coming in with a
# synchronisation, which refuses the unconnected plan.
! tr -d '\r' <Bridge.log | grep -E "the connect is completed|is completed on it|completed now|comes into the plan with the next synchronization" ||
    fail "a plan saved since the cut: its log also tells the connect completed (the lines above)"
"$winproj" Bridge.mpp --dump >saved-since.txt
holds '"Own task"' saved-since.txt && ! holds '^  "KovaProject" .*BRIDGE' saved-since.txt ||
    fail "a plan saved since the cut was connected over the planner's work"
[ -s Bridge.jnl ] && [ "$(links)" = 1 ] || fail "a plan saved since the cut: the journal or Kova's link is gone"
# The plan file saved since may be another plan saved over it: Connect Project asks whether this plan takes
# Kova's connection. No: Kova keeps it as it is, the connect is refused as for any plan file Kova holds a
# connection of, and the journal stays (the next Connect Project asks again). Yes: the connect is completed.
saved_since_question="a connect cut off before its plan was saved made, and the plan file was saved since"
snapshot saved-since
linked_before=$(linked_lines)
for answer in No Yes; do
    if [ "$answer" = Yes ]; then
        then='box OK contains "There are tasks present in Microsoft Project"'
    else
        then='box OK contains "Connection not established with Kova Project"\nbox OK contains "A Connection can not be made to the selected Charge Element"'
    fi
    sed '/^box OK "The Project must be saved first/d; /^saveas /d' "$data/demo-connect.script" |
        sed "/^click frmConnectProject.cmdConnectProject\$/a box $answer contains \"$saved_since_question\"\n$then" |
        sed "1i $connect_waits_at_open" >connect-saved.script
    rc=0
    "$winproj" --script connect-saved.script --transcript connect-saved.transcript Bridge.mpp --run ConnectProject >next.out 2>&1 || rc=$?
    ! holds "script failure" connect-saved.transcript || fail "Connect Project on the plan saved since, $answer: $(grep -A3 'script failure' connect-saved.transcript)"
    [ "$(grep -c "$saved_since_question" connect-saved.transcript)" = 1 ] ||
        fail "Connect Project on the plan saved since asked $(grep -c "$saved_since_question" connect-saved.transcript) times"
    if [ "$answer" = No ]; then
        "$winproj" Bridge.mpp --dump >saved-since.txt
        ! holds '^  "KovaProject" .*BRIDGE' saved-since.txt || fail "No: the plan saved since was connected"
        [ -s Bridge.jnl ] && [ "$(links)" = 1 ] && [ "$(linked_lines)" = "$linked_before" ] ||
            fail "No: the journal or Kova's link is gone, or its lines changed ($(links) links, $(linked_lines) lines linked, $linked_before before)"
        tr -d '\r' <Bridge.log | holds "stays as Kova holds it: the plan was never saved connected, its file was saved since, and the planner answered" ||
            fail "No: the log does not say the connection stays: $(tr -d '\r' <Bridge.log)"
        restore saved-since
        continue
    fi
    [ "$rc" = 0 ] || fail "Connect Project on the plan saved since failed: $(tail -n 5 next.out)"
    state >got.txt
    diff -u expected-connect.txt got.txt >got.diff || fail "Connect Project on the plan saved since differs from one whole connect: $(head -n 40 got.diff)"
    [ ! -e Bridge.jnl ] || fail "Connect Project on the plan saved since left the journal"
done
echo "a plan saved since the cut: left to Connect Project, which asks; No leaves Kova as it is, Yes completes the connect"
echo "connect cut runs passed"
