#!/usr/bin/env bash
# End to end, on the connected demo plan: what a signal leaves, and where the host may write.
# 1. Each signal (SIGINT, SIGTERM, SIGHUP) x each place a planner waits at (the prompt, a command's
#    dialog) and a command stopped before and after its first write to the ERP: before that write the
#    command is cancelled, the edits made at the prompt are kept in Bridge.unsaved.mpp, the plan's file
#    and the ERP are as they were, no journal is left; after it the command is cut off and its journal
#    stays. winproj exits with 128 + the signal, and the plan's lock mark goes.
# 2. Two winproj on one plan (one for writing, one read-only) ended together: both keep their edits, in
#    two files, each named; a plan whose name is near the limit of a file name keeps them under a shorter
#    name.
# 3. Writers x targets: Save As, --transcript and the command's log never write over the plan's lock
#    mark, journal, log or caches, the open plan, or a file of the machine folder.
# Also: a signal at the quit question keeps one copy; a signal after a command saved the plan says so.
# 4. A log viewer at the prompt has the terminal until it ends.
# Usage: signal_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
[ ! -e Bridge.jnl ] || fail "the connect left a journal"
cp -a Bridge.mpp connected.mpp
cp -a erp snap-erp
erp_state() { sqlite3 erp/DEMO.db .dump; }
erp_state >erp-before.txt
row=12 # a charge element of the demo plan, as the demo selects it for the budget-line dialog

# winproj at the prompt with its input from a pipe kept open (fd 3); its output in $1.out.
start_console() { # NAME ARGS...
    local name=$1
    shift
    rm -f "$name.in"
    mkfifo "$name.in"
    "$winproj" "$@" <"$name.in" >"$name.out" 2>"$name.err" &
    console=$!
    exec 3>"$name.in"
}
say() { printf '%s\n' "$@" >&3; }
wait_for() { # TEXT FILE: once FILE holds TEXT (after the last line written); false after 30 s
    for _ in $(seq 3000); do
        holds -F -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.01
    done
    return 1
}
finish_console() { # rc: the exit code of the console started last
    rc=0
    wait "$console" || rc=$?
    exec 3>&-
}
stopped_in() { # PID: that process once stopped
    for _ in $(seq 3000); do
        [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.01
    done
    return 1
}
fresh_plan() { rm -rf Bridge.* .Bridge.mpp.lock erp; cp -a connected.mpp Bridge.mpp; cp -a snap-erp erp; }

# 1. The table. A row: a name, what is typed at the prompt after the edit (the command and its dialog),
# what the output shows once the command waits.
cancelled=0
rows=(
    "prompt||Added task"
    "connection-details|run ConnectionDetails|action> "
    "sync-options|run SynchronizeBudgetSchedule|action> "
    "budget-line-dialog|select $row;run BudgetLineDetails|action> "
    "save-baseline|run SaveBaseline|action> "
)
for sig in INT TERM HUP; do
    for r in "${rows[@]}"; do
        IFS='|' read -r name typed waits <<<"$r"
        fresh_plan
        start_console "$name-$sig" Bridge.mpp
        say "add SignalFoo"
        wait_for "Added task" "$name-$sig.out" || fail "$name: the task was not added: $(tail -n 3 "$name-$sig.out")"
        IFS=';' read -ra steps <<<"$typed"
        for step in "${steps[@]}"; do say "$step"; done
        wait_for "$waits" "$name-$sig.out" || fail "$name: $waits never came: $(tail -n 5 "$name-$sig.out")"
        sleep 0.1 # the prompt is written before its read starts
        kill "-$sig" "$console"
        finish_console
        what="SIG$sig at $name"
        [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$what: winproj exited $rc: $(tail -n 5 "$name-$sig.out" "$name-$sig.err")"
        [ ! -e .Bridge.mpp.lock ] || fail "$what: the plan's lock mark stayed"
        cmp -s connected.mpp Bridge.mpp || fail "$what: the plan's file changed: $(tail -n 12 "$name-$sig.out" "$name-$sig.err")"
        [ ! -e Bridge.jnl ] || fail "$what: a journal was left: $(cat Bridge.jnl)"
        holds -F '"SignalFoo"' Bridge.unsaved.mpp 2>/dev/null || fail "$what: the edit is not kept: $(tail -n 5 "$name-$sig.out" "$name-$sig.err")"
        holds -F "the changes to Bridge.mpp are kept in $KOVA_HOME/Bridge.unsaved.mpp" "$name-$sig.out" ||
            fail "$what: the message does not name the kept copy: $(tail -n 5 "$name-$sig.out")"
        erp_state | cmp -s - erp-before.txt || fail "$what: the ERP changed"
        cancelled=$((cancelled + 1))
    done
done
echo "dialogs: $cancelled signals at the prompt or in a dialog kept the edits"

# A command stopped on its way (KOVA_CRASH_AT=stop:POINT), then signalled: before its first write to the
# ERP (its start) it is cancelled, and a scripted run goes no further than its next step towards the ERP;
# after it (its first record in the journal) it is cut off, and its journal stays for the next command.
# The synchronisation's first writes (the schedule) are no journaled steps: it is stopped before them all.
for sig in INT TERM HUP; do
    for case in "SaveBaseline before run:SaveBaseline demo-baseline-new.script" \
        "SaveBaseline after journal:save-baseline demo-baseline-new.script" \
        "SynchronizeBudgetSchedule before run:SynchronizeBudgetSchedule demo-sync.script"; do
        read -r macro when point script <<<"$case"
        fresh_plan
        KOVA_CRASH_AT=stop:$point "$winproj" --script "$data/$script" Bridge.mpp --run "$macro" \
            >"stop-$when-$sig.out" 2>&1 &
        run=$!
        stopped_in "$run" || fail "$macro did not stop at $point: $(tail -n 5 "stop-$when-$sig.out")"
        kill "-$sig" "$run"
        kill -CONT "$run"
        rc=0
        wait "$run" || rc=$?
        what="SIG$sig to $macro $when its first write"
        [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$what: winproj exited $rc: $(tail -n 5 "stop-$when-$sig.out")"
        [ ! -e .Bridge.mpp.lock ] || fail "$what: the plan's lock mark stayed"
        cmp -s connected.mpp Bridge.mpp || fail "$what: the plan's file changed"
        if [ "$when" = before ]; then
            holds -F "ended by SIG$sig while $macro ran, before it wrote to Kova: the command was cancelled" \
                "stop-$when-$sig.out" || fail "$what: not said: $(tail -n 5 "stop-$when-$sig.out")"
            [ ! -e Bridge.jnl ] || fail "$what: a journal was left"
            erp_state | cmp -s - erp-before.txt || fail "$what: the ERP changed: the command went on after the signal"
        else
            holds -F "ended by SIG$sig while a macro ran: the command was cut off" "stop-$when-$sig.out" ||
                fail "$what: not said: $(tail -n 5 "stop-$when-$sig.out")"
            [ -s Bridge.jnl ] || fail "$what: the command's journal is gone"
        fi
    done
done
echo "commands: stopped before and after their first write, each signal"

# After a command that wrote to the ERP has run and ended, a signal at the prompt is one at the prompt: the
# edits made since are kept.
for sig in INT TERM HUP; do
    fresh_plan
    start_console "after-$sig" Bridge.mpp
    say "run SaveBaseline" "tick chkSaveKovaBaseline" "choose optCreateKovaBaseline" \
        'type txtBaselineDescription "After"' "click cmdContinue" "OK"
    wait_for "view it now?" "after-$sig.out" || fail "SaveBaseline at the prompt did not end: $(tail -n 8 "after-$sig.out")"
    say "No" "add SignalFoo"
    wait_for "Added task" "after-$sig.out" || fail "no task added after SaveBaseline: $(tail -n 5 "after-$sig.out")"
    sleep 0.1
    kill "-$sig" "$console"
    finish_console
    [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig after SaveBaseline: winproj exited $rc"
    holds -F '"SignalFoo"' Bridge.unsaved.mpp 2>/dev/null ||
        fail "SIG$sig at the prompt after SaveBaseline wrote to the ERP: the edit is not kept: $(tail -n 5 "after-$sig.out" "after-$sig.err")"
    [ ! -e .Bridge.mpp.lock ] || fail "SIG$sig after SaveBaseline: the lock mark stayed"
done
echo "after a command wrote: the edits at the prompt kept"

# A signal while "Do you want to save changes?" waits for its answer: the changes are kept once, in the copy
# the message names.
for sig in INT TERM HUP; do
    fresh_plan
    rm -f Bridge.unsaved*.mpp
    start_console "quitting-$sig" Bridge.mpp
    say "add QuitEdit"
    wait_for "Added task" "quitting-$sig.out" || fail "no task added before quitting"
    say "quit"
    wait_for "Do you want to save changes to Bridge.mpp?" "quitting-$sig.out" || fail "quit did not ask: $(tail -n 5 "quitting-$sig.out")"
    sleep 0.1
    kill "-$sig" "$console"
    finish_console
    what="SIG$sig at \"Do you want to save changes?\""
    [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$what: winproj exited $rc"
    copies=$(ls Bridge.unsaved*.mpp 2>/dev/null | wc -l)
    [ "$copies" = 1 ] || fail "$what: $copies copies kept: $(ls Bridge.unsaved*.mpp 2>/dev/null | tr '\n' ' ')"
    holds -F '"QuitEdit"' Bridge.unsaved.mpp || fail "$what: the edit is not kept"
    [ "$(grep -c 'are kept in' "quitting-$sig.out")" = 1 ] && holds -F "are kept in $KOVA_HOME/Bridge.unsaved.mpp" "quitting-$sig.out" ||
        fail "$what: the message does not name the one copy once: $(grep 'kept' "quitting-$sig.out")"
    cmp -s connected.mpp Bridge.mpp || fail "$what: the plan's file changed"
done
echo "the quit question: one copy kept"

# A signal after Synchronize Master Data saved the plan (while its log is offered): the plan holds what the
# command did, and the program says so instead of calling the command cancelled.
for sig in INT TERM HUP; do
    fresh_plan
    start_console "masterdata-$sig" Bridge.mpp
    say "run SynchronizeMasterData"
    wait_for "view it now?" "masterdata-$sig.out" || fail "Master Data did not offer its log: $(tail -n 8 "masterdata-$sig.out" "masterdata-$sig.err")"
    sleep 0.1
    kill "-$sig" "$console"
    finish_console
    what="SIG$sig after Synchronize Master Data saved the plan"
    [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$what: winproj exited $rc"
    holds -F "The Microsoft Project file is saved" Bridge.log || fail "$what: the plan was not saved: $(tr -d '\r' <Bridge.log)"
    holds -F "cancelled" "masterdata-$sig.err" "masterdata-$sig.out" &&
        fail "$what: called cancelled: $(cat "masterdata-$sig.err")"
    holds -F "came after SynchronizeMasterData had saved the plan: the plan's file holds what the command saved" \
        "masterdata-$sig.err" || fail "$what: the outcome is not said: $(cat "masterdata-$sig.err")"
    [ ! -e Bridge.unsaved.mpp ] || fail "$what: a copy of the plan as before the command was kept"
    [ ! -e .Bridge.mpp.lock ] || fail "$what: the lock mark stayed"
done
echo "a signal after a command saved the plan: its outcome told"

# 2. Two winproj on Bridge.mpp, the first for writing, the second read-only, each with an edit, ended
# together: each keeps its own edit in a file of its own and names it.
for sig in TERM HUP; do
    fresh_plan
    start_console "first-$sig" Bridge.mpp
    first=$console
    say "add FirstEdit"
    wait_for "Added task" "first-$sig.out" || fail "the first winproj did not add its task"
    exec 4>&3
    start_console "second-$sig" Bridge.mpp
    second=$console
    wait_for "answer> " "second-$sig.out" || fail "the second winproj was not told the plan is in use: $(cat "second-$sig.out")"
    say "OK" "add SecondEdit"
    wait_for "Added task" "second-$sig.out" || fail "the second winproj did not add its task: $(tail -n 5 "second-$sig.out")"
    sleep 0.1
    kill "-$sig" "$first" "$second"
    rc2=0 rc1=0
    wait "$second" || rc2=$?
    wait "$first" || rc1=$?
    exec 3>&- 4>&-
    [ "$rc1" = $((128 + $(kill -l "$sig"))) ] && [ "$rc2" = "$rc1" ] || fail "SIG$sig to both: they exited $rc1 and $rc2"
    for who in first second; do
        edit=FirstEdit
        [ "$who" = second ] && edit=SecondEdit
        kept=$(sed -n "s/.*the changes to Bridge.mpp are kept in \([^;]*\);.*/\1/p" "$who-$sig.out")
        [ -n "$kept" ] && holds -F "\"$edit\"" "$kept" ||
            fail "SIG$sig to both: the $who winproj's edit is not kept: $(tail -n 3 "$who-$sig.out")"
    done
    [ -e Bridge.unsaved.mpp ] && [ -e Bridge.unsaved-2.mpp ] || fail "SIG$sig to both: not two copies: $(ls)"
    [ ! -e .Bridge.mpp.lock ] || fail "SIG$sig to both: the lock mark stayed"
done
# A plan whose name is near the limit of a file name (240 to 244 characters): its copy's name is longer,
# and is made to fit where it would not.
L() { printf 'L%.0s' $(seq "$1"); }
for plan in "$(L 236).mpp" "$(L 240).mpp" "$(L 239).plan"; do
    rm -f ./*.unsaved*.mpp
    printf 'add Saved\nsave\nquit\n' | "$winproj" "$plan" >/dev/null || fail "a plan of ${#plan} characters cannot be made"
    cp "$plan" long-saved.mpp
    start_console "long" "$plan"
    say "add LongEdit"
    wait_for "Added task" long.out || fail "the long plan's task was not added"
    sleep 0.1
    kill -TERM "$console"
    finish_console
    [ "$rc" = 143 ] || fail "the long plan's winproj exited $rc: $(tail -n 3 long.out)"
    kept=$(sed -n "s/.*are kept in \([^;]*\);.*/\1/p" long.out)
    [ -n "$kept" ] && holds -F '"LongEdit"' "$kept" || fail "a plan of ${#plan} characters lost its edit: $(tail -n 3 long.out)"
    cmp -s long-saved.mpp "$plan" || fail "the long plan's own file was written"
    rm -f "$plan" "$kept"
done
echo "kept copies: two winproj on one plan, long names"

# 3. Writers x targets. Each target is a file the host must never write over.
fresh_plan
template=$(find msproject -name GLOBAL.MPT | head -n 1)
[ -n "$template" ] || fail "no global template in the machine folder"
targets=(".Bridge.mpp.lock|lock mark" "Bridge.jnl|journal" "Bridge.log|log of the plan" "Bridge.lco|cost-object cache"
    "Bridge.bce|charge-element cache" "Bridge.obs|organisation cache" "registry.json|registry"
    "erp/DEMO.db|ERP's databases" "$template|global template")
# The program writes its global template itself when it quits (the menu state): no plan may be in it.
sums() {
    for t in "${targets[@]}"; do [ "${t%%|*}" = "$template" ] || sha1sum "${t%%|*}" 2>/dev/null; done
    sha1sum Bridge.mpp
    holds -F '"Over"' "$template" && echo "a plan in the template"
    true
}
for t in "${targets[@]}"; do
    target=${t%%|*} why=${t#*|}
    fresh_plan
    printf 'a journal of an earlier run\n' >Bridge.jnl
    printf 'the plan log\n' >Bridge.log
    before=$(sums)
    # Save As at the prompt (answered Yes where asked), and the Save As of the File menu.
    printf 'add Over\nsaveas %s\nYes\nquit\nNo\n' "$KOVA_HOME/$target" | "$winproj" Bridge.mpp >"saveas.out" 2>&1 || true
    holds -F "cannot be saved as" saveas.out && holds -F "$why" saveas.out ||
        fail "saveas onto $target was not refused with the reason: $(grep -v '^ ' saveas.out | tail -n 5)"
    # The transcript.
    rc=0
    "$winproj" --transcript "$KOVA_HOME/$target" Bridge.mpp --dump >transcript.out 2>&1 || rc=$?
    [ "$rc" = 2 ] && holds -F "$why" transcript.out || fail "--transcript $target: rc $rc: $(tail -n 3 transcript.out)"
    [ "$before" = "$(sums)" ] || fail "a file changed after the writes onto $target: $(diff <(echo "$before") <(sums))"
done
# --transcript onto the plan it opens.
rc=0
"$winproj" --transcript Bridge.mpp Bridge.mpp --dump >transcript.out 2>&1 || rc=$?
[ "$rc" = 2 ] && holds -F "open in this program" transcript.out || fail "--transcript onto the plan: rc $rc"
cmp -s connected.mpp Bridge.mpp || fail "--transcript wrote over the plan"
# The command's log as a link to the registry, the template, the plan itself.
for target in registry.json "$template" Bridge.mpp; do
    fresh_plan
    ln -s "$KOVA_HOME/$target" Bridge.log
    before=$(sha1sum "$target")
    "$winproj" --script "$data/demo-sync.script" Bridge.mpp --run SynchronizeBudgetSchedule >log.out 2>&1 || true
    [ "$before" = "$(sha1sum "$target")" ] || fail "the command's log wrote over $target"
    # A link out of the plan's folder is a damaged side file before it is a file the log may not write.
    holds -F "cannot be written" log.out || holds -F "beside this plan is damaged (it is a symbolic link to" log.out ||
        fail "the log linked to $target was not refused: $(tail -n 3 log.out)"
    rm -f Bridge.log
done
echo "writers x targets: refused"

# 4. A log viewer that reads the terminal: winproj waits for it and reads nothing meanwhile.
fresh_plan
cat >viewer.sh <<'EOF'
#!/bin/sh
echo started >"$KOVA_HOME/viewer.started"
read -r line
echo "$line" >"$KOVA_HOME/viewer.read"
EOF
chmod +x viewer.sh
rm -f viewer.started viewer.read
KOVA_LOG_VIEWER="$KOVA_HOME/viewer.sh" start_console viewer Bridge.mpp
say "run SynchronizeBudgetSchedule" "click frmSyncOptions.cmdSync"
wait_for "view it now?" viewer.out || fail "the synchronisation did not offer its log: $(tail -n 5 viewer.out)"
sleep 0.1
prompts=$(grep -c 'winproj> ' viewer.out || true)
say "Yes"
wait_for started viewer.started || fail "the viewer did not start"
sleep 0.5
[ "$(grep -c 'winproj> ' viewer.out || true)" = "$prompts" ] || fail "winproj went on reading while the viewer ran"
say "for the viewer"
wait_for "for the viewer" viewer.read || fail "the viewer did not get its line"
say "quit" "No"
finish_console
[ "$rc" = 0 ] || fail "winproj exited $rc after the viewer"
holds -F "unknown command" viewer.out && fail "winproj read the viewer's line"
echo "log viewer: waited for"
