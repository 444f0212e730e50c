#!/usr/bin/env bash
# End to end: the way on from a damaged journal, as a planner takes it. A synchronisation is cut off
# after Kova made the plan's new line, and one line of its journal is then garbage: every command stops
# naming the journal and the program that mends it. That program (the integration's: grantry
# --mend-journal; the planning program has no such option) shows each
# line of the journal with what Kova and the plan hold for it; kept at "no", nothing changes; at "yes" the
# journal is set aside whole (PLAN.jnl.damaged) and the records that can be read take its place. The
# next synchronisation then finishes them, its log names the lines, and the ERP and the plan end exactly
# as after one whole run: nothing doubled, nothing lost.
# Usage: mend_journal_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"
grantry="$KOVA_HOME/kova/Grantry.exe"
awk_lines="$source/tools/winproj/budget-lines.awk"

state() {
    sqlite3 erp/DEMO.db "select 'line', ce_id, seq_no, cost_type, cost_object, quantity, required_quantity,
        schedule_link, external_schedule from budget_line order by ce_id, seq_no"
    "$winproj" Bridge.mpp --dump >state-dump.txt || fail "the plan does not open: $(tail -n 3 state-dump.txt)"
    awk -f "$awk_lines" state-dump.txt | sort
}
erp_sum() { sqlite3 erp/DEMO.db .dump | sha256sum | cut -d" " -f1; }
sync_cmd() { # a journal beside the plan is finished when it opens: its box comes first
    local script="$data/demo-budget-sync-netchange.script"
    [ ! -e Bridge.jnl ] || script=$(after_cut "$script")
    "$winproj" --script "$script" Bridge.mpp --run SynchronizeBudgetSchedule
}
# A synchronisation asked on a damaged journal, as the planner meets it: the plan's opening names the
# journal damaged in its box and finishes nothing, then the command's door refuses it in a box of its own,
# each naming the journal; the command then stops (exit 1) and the output names the way on. Each box is a
# step of the script, checked by its text: a box missing or another one fails the script. Writes OUT and
# OUT.transcript.
refused_sync() { # OUT
    local damaged="The journal $PWD/Bridge.jnl of this plan is damaged (" rc=0
    printf 'box OK contains "%s"\nbox OK contains "%s"\n' "$damaged" "$damaged" >refused.script
    timeout 30 "$winproj" --script refused.script --transcript "$1.transcript" Bridge.mpp --run SynchronizeBudgetSchedule \
        >"$1" 2>&1 || rc=$?
    ! holds 'script failure' "$1" || fail "the damaged journal's boxes are not the opening's and the door's: $(cat "$1")"
    [ "$(awk '/^run / {at = $2} /^box / {printf "%s ", at}' "$1.transcript")" = "KovaProjectOpen SynchronizeBudgetSchedule " ] ||
        fail "the damaged journal is not named once at the opening and once by the command: $(cat "$1.transcript")"
    [ "$rc" = 1 ] && holds -F "by running: grantry --mend-journal '$PWD/Bridge.mpp'" "$1" ||
        fail "the damaged journal was not refused with the way on (exit $rc): $(cat "$1")"
}

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
"$winproj" Bridge.mpp <"$data/demo-budget-sync-edits1.txt" >/dev/null || fail "the plan could not be edited"
"$erp" change DEMO "$data/demo-budget-sync-erp1.json" >/dev/null || fail "kova-erp could not change the lines"
# A new ERP line waiting to come into the plan, which the run reads and links in the plan's name.
sqlite3 erp/DEMO.db "create temp table t as select * from budget_line where ce_id = 'BR21' and seq_no = 1;
    update t set seq_no = 9, cost_object = 'REBAR', required_quantity = 77, net_quantity = 77, schedule_link = 2, external_schedule = '';
    insert into budget_line select * from t;"
mkdir start && cp -a erp Bridge.* start/

# What one whole run leaves.
sync_cmd >whole.out 2>&1 || fail "the whole synchronisation failed: $(tail -n 5 whole.out)"
state >expected.txt

# The same run cut off once Kova made the new line of reinforcing steel, before the plan recorded it.
rm -rf erp Bridge.* && cp -a start/* .
set +e
KOVA_CRASH_AT=journal:created-line sync_cmd >cut.out 2>&1
rc=$?
set -e
[ "$rc" = 137 ] || fail "the synchronisation was not cut off: exit $rc: $(tail -n 5 cut.out)"
holds -P '^created-line\t' Bridge.jnl || fail "the cut-off run recorded no line Kova made"
# One line of the journal becomes garbage.
sed -i '3i this line is garbage' Bridge.jnl
cp Bridge.jnl damaged.jnl
erp_before=$(erp_sum)

# Every command stops, naming the journal, the line and the way on.
refused_sync refused.out
holds -F "The journal $PWD/Bridge.jnl of this plan is damaged (line 3: \"this line is garbage\" is no record kind)" refused.out ||
    fail "the damage is not named: $(cat refused.out)"
[ "$(erp_sum)" = "$erp_before" ] || fail "Kova was written on a damaged journal"

# The program shows the journal; "no" keeps it as it is.
set +e
printf 'no\n' | "$grantry" --mend-journal Bridge.mpp >shown.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "--mend-journal answered no did not exit 1: $rc: $(cat shown.out)"
cmp -s Bridge.jnl damaged.jnl || fail "the journal was changed though the user said no"
[ ! -e Bridge.jnl.damaged ] || fail "the journal was set aside though the user said no"
[ "$(erp_sum)" = "$erp_before" ] || fail "showing the journal wrote to Kova"
holds -F 'line 3: cannot be read ("this line is garbage" is no record kind); it stays only in the journal set aside: this line is garbage' shown.out ||
    fail "the garbage line is not shown: $(cat shown.out)"
# The new line: the record, what Kova made for it, and the plan's line still waiting to be created.
holds -P '^line \d+: create-line\t?.* ce=BR21 type=1 object=REBAR' shown.out || fail "the create record is not shown: $(cat shown.out)"
holds -P '^    Kova:     made line \d+ of charge element BR21, cost type 1, cost object REBAR, quantity 12, linked to the plan file Bridge.mpp$' shown.out ||
    fail "what Kova holds for the made line is not shown: $(cat shown.out)"
holds -P '^    the plan: task \d+ "Reinforcing steel": waits to be created in Kova \(link state 2\)$' shown.out ||
    fail "what the plan holds for the line is not shown: $(cat shown.out)"
# Kova's answer, with the line it names as Kova holds it now.
grep -A1 -P '^line \d+: created-line\t?' shown.out |
    holds -P '^    Kova:     line \d+ of charge element BR21, cost type 1, cost object REBAR, quantity 12, linked to the plan file Bridge.mpp$' ||
    fail "what Kova holds for its answer is not shown: $(cat shown.out)"
holds -xF "3 record(s) can be read and are carried over; 1 line(s) cannot be read and 0 record(s) are another plan's: those stay only in the journal set aside." shown.out ||
    fail "what is carried over is not summed up: $(cat shown.out)"
holds -P '^line \d+: read-line\t?.* ce=BR21 type=1 line=9$' shown.out || fail "the line the run read is not shown: $(cat shown.out)"
holds -P '^    Kova:     line 9 of charge element BR21, cost type 1, cost object REBAR, quantity 77, linked to the plan file Bridge.mpp$' shown.out ||
    fail "what Kova holds for the line read is not shown: $(cat shown.out)"

# "yes" sets it aside, whole, and leaves the records that can be read.
printf 'yes\n' | "$grantry" --mend-journal Bridge.mpp >mended.out 2>&1 || fail "--mend-journal failed: $(cat mended.out)"
cmp -s Bridge.jnl.damaged damaged.jnl || fail "the journal set aside is not the damaged journal, whole"
holds -F "The journal is set aside as $PWD/Bridge.jnl.damaged." mended.out || fail "where it is kept is not said: $(cat mended.out)"
[ "$(grep -vc 'this line is garbage' damaged.jnl)" = "$(grep -vc '^records-lost' Bridge.jnl)" ] || fail "the readable records were not all kept"
holds -P '^records-lost\t' Bridge.jnl || fail "no mark says that a line could not be read"
[ "$(erp_sum)" = "$erp_before" ] || fail "setting the journal aside wrote to Kova"

# The next synchronisation finishes them (its opening does, and says so): its log names the line, and
# nothing is doubled or lost.
"$winproj" --script "$(after_cut "$data/demo-budget-sync-netchange.script")" Bridge.mpp --run SynchronizeBudgetSchedule \
    >again.out 2>&1 || fail "the synchronisation after the journal was set aside failed: $(tail -n 5 again.out)"
tr -d '\r' <Bridge.log >again.log
holds -P 'Budget line \d+ of Charge Element BR21 recovered from a run of this plan that was not saved: Kova created it for task "Reinforcing steel"' again.log ||
    fail "the log does not name the line: $(cat again.log)"
[ ! -e Bridge.jnl ] || fail "the journal is still there after the plan was saved"
[ -e Bridge.jnl.damaged ] || fail "the journal set aside is gone"
state >got.txt
diff -u expected.txt got.txt >mend.diff || fail "after the journal was set aside the run differs from a whole run: $(cat mend.diff)"
# Without a journal, or with one that is whole and this plan's, there is nothing to mend and nothing changes.
"$grantry" --mend-journal Bridge.mpp </dev/null >none.out 2>&1 || fail "--mend-journal without a journal failed: $(cat none.out)"
holds -F "has no journal: nothing to mend." none.out || fail "a plan without a journal is not said to have none: $(cat none.out)"
grep -v 'this line is garbage' damaged.jnl >Bridge.jnl
"$grantry" --mend-journal Bridge.mpp </dev/null >whole.out 2>&1 || fail "--mend-journal on a whole journal failed: $(cat whole.out)"
holds -F "it is not damaged, and the next command on the plan finishes it. Nothing to mend." whole.out ||
    fail "a whole journal is not said to be whole: $(cat whole.out)"
cmp -s Bridge.jnl <(grep -v 'this line is garbage' damaged.jnl) || fail "a whole journal was changed"
# The line the run read is held by a subtask of the charge element now: the program names it.
grep -A2 -P '^line \d+: read-line\b.* line=9$' whole.out |
    holds -P '^    the plan: held by task \d+ "Reinforcing steel": linked \(link state 3\), Kova line 9$' ||
    fail "the subtask that holds the line read is not named: $(cat whole.out)"
# A line read that an assignment holds: the program names the task and the assignment's resource. The
# assignment's key is its task's charge element, its own cost type and its Kova line (Text20 of the dump).
for row in "BR21 3 2 Foundations EQP.EXCAV Excavator" "BR12 4 2 Permits SUB.SURVEY Land survey"; do
    read -r ce type line task resource <<<"$row"
    grep -v 'this line is garbage' damaged.jnl |
        sed -E "s/^(read-line\t.*)ce=BR21\ttype=1\tline=9$/\1ce=$ce\ttype=$type\tline=$line/" >Bridge.jnl
    holds -P "^read-line\t.*ce=$ce\ttype=$type\tline=$line$" Bridge.jnl || fail "the journal of row '$row' was not made"
    "$grantry" --mend-journal Bridge.mpp </dev/null >held.out 2>&1 || fail "--mend-journal on row '$row' failed: $(cat held.out)"
    grep -A2 -P "^line \d+: read-line\b.* ce=$ce type=$type line=$line$" held.out |
        holds -xF "    the plan: held by task $(awk -v t="$task" '$2 == "uid" && $0 ~ "\"" t "\"$" { print $1 }' state-dump.txt) \"$task\", its assignment of $resource: linked (link state 3), Kova line $line" ||
        fail "the assignment that holds line $line of $ce (row '$row') is not named: $(cat held.out)"
done
# An answer whose request is not in the journal is shown as such, and not carried over: the journal is
# damaged.
grep -v -e 'this line is garbage' -e '^create-line' damaged.jnl >Bridge.jnl
set +e
printf 'no\n' | "$grantry" --mend-journal Bridge.mpp >orphan.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "--mend-journal on an answer without its request did not ask (exit $rc): $(cat orphan.out)"
grep -A1 -P '^line \d+: created-line\b' orphan.out | holds -xF '    Kova:     its request is not in the journal' ||
    fail "an answer without its request is not said to have none: $(cat orphan.out)"
grep -A3 -P '^line \d+: created-line\b' orphan.out | holds -F '    not carried over: the answer created-line of task' ||
    fail "an answer without its request is carried over: $(cat orphan.out)"
# An assignment's request is shown with Kova's answer to it.
grep -v 'this line is garbage' damaged.jnl | sed -E 's/^(create-line|created-line)\t(task=[0-9]+)/\1\t\2\tassignment=7/' >Bridge.jnl
"$grantry" --mend-journal Bridge.mpp </dev/null >assignment.out 2>&1 || fail "--mend-journal on an assignment's line failed: $(cat assignment.out)"
grep -A1 -P '^line \d+: create-line\b.* assignment=7\b' assignment.out |
    holds -P '^    Kova:     made line \d+ of charge element BR21, cost type 1, cost object REBAR\b' ||
    fail "Kova's answer to an assignment's request is not shown with it: $(cat assignment.out)"
# A journal of another plan file: the program says whose it is and that its records go back there.
sed '1s/plan=Bridge\.mpp/plan=Culvert.mpp/' damaged.jnl >Bridge.jnl
set +e
printf 'no\n' | "$grantry" --mend-journal Bridge.mpp >foreign.out 2>&1
set -e
holds -xF 'line 1: the journal of the plan file Culvert.mpp, not of Bridge.mpp: its records go back beside that plan' foreign.out ||
    fail "a journal of another plan is not named as such: $(cat foreign.out)"
# A journal whose records name another Kova plan of the project, which every command refuses as damaged:
# the program does not find it whole and this plan's, but shows those records as another plan's and asks.
{ head -n 1 damaged.jnl; printf 'save-baseline\tproject=BRIDGE\tplan=OTHER\tdescription=Other baseline\n'; } >Bridge.jnl
set +e
printf 'no\n' | "$grantry" --mend-journal Bridge.mpp >other-plan.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] && holds -xF '    of another plan or project: not carried over' other-plan.out && ! holds -F 'Nothing to mend' other-plan.out ||
    fail "a journal naming another Kova plan is not offered to be set aside (exit $rc): $(cat other-plan.out)"

# The planning program has no option of the integration's.
set +e
"$winproj" --mend-journal Bridge.mpp </dev/null >planning.out 2>&1
rc=$?
set -e
[ "$rc" = 2 ] && holds -F "the integration's program mends a plan's journal: grantry --mend-journal PLAN.mpp" planning.out ||
    fail "the planning program took --mend-journal (exit $rc): $(cat planning.out)"

# Records that do not verify, and journals with nothing readable. Each row: the cut run's journal made
# into DAMAGE; every command refuses it, naming the journal, and sends nothing; the mend (answered yes)
# sets it aside; the next synchronisation then never makes the line twice unseen: where the records were
# lost, the line Kova made is taken by the plan's line only as both show the same line, and the log
# names it. Rows: a kind this version does not write, an answer without its request, a record that does
# not parse; garbage, CRLF line ends, a FIFO, a link out of the folder, only the answer readable.
mkdir -p outside
damage() { # KIND: the cut run's journal (cut.jnl) damaged so
    rm -rf Bridge.jnl
    case $1 in
    kind) sed 's/^create-line\t/create-lin\t/' cut.jnl >Bridge.jnl ;;
    orphan) grep -v '^create-line' cut.jnl >Bridge.jnl ;;
    unparsed) sed 's/^\(create-line\t[^\t]*\)\t/\1\tbroken\t/' cut.jnl >Bridge.jnl ;;
    garbage) printf 'this is no journal\nnor this\n' >Bridge.jnl ;;
    crlf) sed 's/$/\r/' cut.jnl >Bridge.jnl ;;
    fifo) mkfifo Bridge.jnl ;;
    outside) cp cut.jnl outside/Bridge.jnl && ln -s "$PWD/outside/Bridge.jnl" Bridge.jnl ;;
    answer) { head -n 1 cut.jnl | sed 's/^/x/'; grep '^created-line' cut.jnl; } >Bridge.jnl ;;
    esac
}
for kind in kind orphan unparsed garbage crlf fifo outside answer; do
    rm -rf erp Bridge.* && cp -a start/* .
    set +e
    KOVA_CRASH_AT=journal:created-line sync_cmd >cut.out 2>&1
    set -e
    cp Bridge.jnl cut.jnl
    damage "$kind"
    erp_before=$(erp_sum)
    (refused_sync refused-$kind.out) || fail "$kind: the damaged journal was not refused as it must be"
    [ "$(erp_sum)" = "$erp_before" ] || fail "$kind: Kova was written on a damaged journal"
    printf 'yes\n' | timeout 30 "$grantry" --mend-journal Bridge.mpp >mended-$kind.out 2>&1 ||
        fail "$kind: the mend failed: $(cat mended-$kind.out)"
    [ -e Bridge.jnl.damaged ] || fail "$kind: the journal was not set aside"
    holds -P '^records-lost\t' Bridge.jnl || fail "$kind: the mend left no mark that records were lost: $(cat mended-$kind.out)"
    sync_cmd >again-$kind.out 2>&1 || fail "$kind: the synchronisation after the mend failed: $(tail -n 5 again-$kind.out)"
    tr -d '\r' <Bridge.log >again-$kind.log
    state >got-$kind.txt
    # The line Kova made is held once, as after a whole run, and the log names it.
    diff -u expected.txt got-$kind.txt >mend-$kind.diff || fail "$kind: after the mend the run differs from a whole run: $(cat mend-$kind.diff)"
    holds -P 'Budget line \d+ of Charge Element BR21\b' again-$kind.log || fail "$kind: the log does not name the line Kova made: $(cat again-$kind.log)"
    rm -rf Bridge.jnl Bridge.jnl.damaged outside/Bridge.jnl
done
# No journal at all: removed, or the plan moved to another folder without it. The line the cut run made
# is neither let go of unseen nor made twice: the plan's waiting line, which asks for exactly what Kova
# holds, takes it, and the log names it. The ERP's line 9 the cut run read and linked is like a line the
# planner removed: nothing shows it to be the run's, so it is let go of as before, named in the log with
# what the plan asks for instead (only it may differ from the whole run).
for lost in removed moved; do
    rm -rf erp Bridge.* moved && cp -a start/* .
    set +e
    KOVA_CRASH_AT=journal:created-line sync_cmd >cut.out 2>&1
    set -e
    holds -P '^created-line\t' Bridge.jnl || fail "$lost: the cut run recorded no line Kova made"
    rm Bridge.jnl
    if [ "$lost" = moved ]; then
        mkdir moved && mv Bridge.* moved/
        (cd moved && sync_cmd >../lost-$lost.out 2>&1) || fail "$lost: the synchronisation failed: $(tail -n 5 lost-$lost.out)"
        mv moved/Bridge.* .
    else
        sync_cmd >lost-$lost.out 2>&1 || fail "$lost: the synchronisation failed: $(tail -n 5 lost-$lost.out)"
    fi
    tr -d '\r' <Bridge.log >lost-$lost.log
    state >got-$lost.txt
    { diff expected.txt got-$lost.txt || true; } | { grep '^[<>]' || true; } | { grep -v -e '|BR21|9|' -e ' BR21_1_9$' || true; } >lost-$lost.diff
    [ ! -s lost-$lost.diff ] || fail "$lost: without the journal the run differs from a whole run: $(cat lost-$lost.diff)"
    holds -F 'Budget line 9 of Charge Element BR21 (cost object REBAR) is linked to this plan in Kova and no line of the plan holds it; no journal of a run of this plan that was not saved tells whether such a run made it, and the plan asks for this instead: task "Reinforcing steel" waits for a new REBAR line. No line of the plan is shown to be it: the synchronization lets go of it in Kova as of any line the plan no longer holds.' lost-$lost.log ||
        fail "$lost: the log does not name the line the cut run read: $(cat lost-$lost.log)"
    holds -P 'Budget line \d+ of Charge Element BR21 \(cost object REBAR\) is linked to this plan in Kova and no line of the plan holds it; no journal of a run of this plan that was not saved tells whether such a run made it\. Task "Reinforcing steel" asked for exactly the line Kova holds' lost-$lost.log ||
        fail "$lost: the log does not name the line Kova made: $(cat lost-$lost.log)"
done
# A Save Baseline cut once Kova made the baseline, its journal damaged by a line of garbage: the program
# shows the baseline Kova holds for it and what the plan records (no baseline yet: its property holds 0),
# and a plan named without ".mpp" is its ".mpp" file, as the planning program opens it.
rm -rf erp Bridge.* && cp -a start/* .
set +e
KOVA_CRASH_AT=journal:saved-baseline "$winproj" --script "$data/demo-baseline-new.script" Bridge.mpp --run SaveBaseline >cut-baseline.out 2>&1
set -e
holds -P '^saved-baseline\t' Bridge.jnl || fail "the Save Baseline was not cut once Kova made the baseline: $(tail -n 5 cut-baseline.out)"
number=$(sqlite3 erp/DEMO.db "select max(baseline_id) from baseline where project_id = 'BRIDGE'")
echo 'garbage' >>Bridge.jnl
for name in Bridge.mpp Bridge; do
    set +e
    printf 'no\n' | "$grantry" --mend-journal "$name" >baseline-$name.out 2>&1
    set -e
    grep -A2 -P '^line \d+: saved-baseline\b' baseline-$name.out | holds -xF "    Kova:     baseline $number \"Demo baseline\"" ||
        fail "$name: the baseline Kova holds is not shown: $(cat baseline-$name.out)"
    grep -A2 -P '^line \d+: saved-baseline\b' baseline-$name.out | holds -xF "    the plan: records no Kova baseline" ||
        fail "$name: what the plan records is not shown: $(cat baseline-$name.out)"
    holds -xF "line 1: the journal of the plan file Bridge.mpp" baseline-$name.out ||
        fail "$name: the plan file the journal names is not shown: $(cat baseline-$name.out)"
done
cmp -s baseline-Bridge.mpp.out baseline-Bridge.out || fail "the plan named without .mpp is shown otherwise: $(diff baseline-Bridge.mpp.out baseline-Bridge.out)"
echo "mend_journal_runs: passed"
