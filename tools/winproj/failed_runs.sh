#!/usr/bin/env bash
# End to end: what a user is told when a command cannot do its work, through winproj. 1: a log that
# cannot be written (its path a folder, a read-only file) is said before the command runs, naming the
# file and why; the command goes on, the log is not offered, and the scripted run exits 1 saying so. 2: a
# Save Baseline whose ERP baseline cannot be made (the ERP database held by another program) ends
# aborted, not completed, and the run exits 1. 3: a machine folder that KOVA_HOME names wrongly (missing
# or empty) is refused as --home refuses it, and nothing is made there.
# Usage: failed_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null 2>connect.err ||
    fail "the scripted connect failed: $(cat connect.err)"
[ ! -s connect.err ] || fail "a connect that worked said something on stderr: $(cat connect.err)"

# 1. The log cannot be written. A script answers the box that says so and nothing else: a log offer
# would be an unexpected box. Each command that writes a log is run once.
unwritable_log() { # MACRO LOG WHY [SCRIPT LINES...]
    local macro=$1 log=$2 why=$3
    shift 3
    {
        printf 'box OK "The log file %s (%s) cannot be written. The command goes on, but none of its messages can be kept."\n' \
            "$log" "$why"
        for line in "$@"; do echo "$line"; done
    } >"log-$macro.script"
    local status=0
    "$winproj" Bridge.mpp --script "log-$macro.script" --transcript "log-$macro.transcript" --run "$macro" \
        >/dev/null 2>"log-$macro.err" || status=$?
    [ "$status" = 1 ] || fail "$macro with an unwritable log exited $status: $(cat "log-$macro.err")"
    grep -q "^winproj: $macro failed: The log file $log ($why) cannot be written$" "log-$macro.err" ||
        fail "$macro did not say on stderr why it failed: $(cat "log-$macro.err")"
    if grep -q 'script failure' "log-$macro.err"; then fail "$macro: $(cat "log-$macro.err")"; fi
    if grep -q 'Messages have been added' "log-$macro.transcript"; then
        fail "$macro claims messages were added to a log it could not write"
    fi
}
# A folder in the log's place is no log: the command names it as damaged and sends nothing.
rm -f Bridge.log
mkdir Bridge.log
for macro in SynchronizeMasterData SaveBaseline; do
    echo 'box OK contains "Bridge.log beside this plan is damaged (it is a folder, not a file)"' >log-folder.script
    status=0
    "$winproj" Bridge.mpp --script log-folder.script --run "$macro" >/dev/null 2>log-folder.err || status=$?
    [ "$status" = 1 ] || fail "$macro with a folder for its log exited $status: $(cat log-folder.err)"
    grep -q "^winproj: $macro failed: The file $KOVA_HOME/Bridge.log beside this plan is damaged" log-folder.err ||
        fail "$macro did not say on stderr why it failed: $(cat log-folder.err)"
done
grep -q '"KovaProject" .*BRIDGE' <("$winproj" Bridge.mpp --dump) || fail "the plan lost its connection"
rmdir Bridge.log
echo "an earlier run" >Bridge.log
chmod a-w Bridge.log
unwritable_log SynchronizeBudgetSchedule "$KOVA_HOME/Bridge.log" "the file is read-only" \
    'click frmSyncOptions.cmdSync'
[ "$(cat Bridge.log)" = "an earlier run" ] || fail "the read-only log was changed"
chmod u+w Bridge.log
mkdir -p kova/Data/100.log
unwritable_log TransferStandardCE "$KOVA_HOME/kova/Data/100.log" "it is a folder"
[ -s kova/Data/100.sce ] || fail "the standard charge elements were not fetched with the log unwritable"
rmdir kova/Data/100.log

# 2. Another program holds the ERP database for writing: the ERP baseline cannot be made.
mkfifo hold
sqlite3 erp/DEMO.db <hold >/dev/null 2>&1 &
holder=$!
exec 3>hold
echo 'BEGIN IMMEDIATE;' >&3
# The holder has the database once another writer cannot begin (on a busy machine that can take a while).
held=0
for _ in $(seq 300); do
    if ! sqlite3 erp/DEMO.db '.timeout 0' 'BEGIN IMMEDIATE;' 'ROLLBACK;' >/dev/null 2>&1; then held=1; break; fi
    sleep 0.1
done
[ "$held" = 1 ] || fail "the holding program never took the ERP database"
sed 's/box No contains "Would you like to view it now?"/box No contains "The Process of Saving the Baseline is aborted .... Save Baseline is not completed"/' \
    "$data/demo-baseline-new.script" >locked.script
status=0
"$winproj" Bridge.mpp --script locked.script --transcript locked.transcript --run SaveBaseline \
    >/dev/null 2>locked.err || status=$?
echo 'ROLLBACK;' >&3
exec 3>&-
wait "$holder" || true
[ "$status" = 1 ] || fail "the Save Baseline with a locked ERP exited $status: $(cat locked.err)"
grep -q '^winproj: SaveBaseline failed: The Process of Saving the Baseline is aborted' locked.err ||
    fail "the run did not say the Save Baseline failed: $(cat locked.err)"
tr -d '\r' <Bridge.log >locked.log
grep -q '^Baseline could not be created' locked.log || fail "the log does not say why: $(cat locked.log)"
if grep -q 'Save Baseline completed' locked.log; then fail "a baseline not made is logged as completed"; fi
tail -n 1 locked.log | holds '^The Process of Saving the Baseline is aborted .... Save Baseline is not completed' ||
    fail "the log does not end aborted: $(cat locked.log)"
# With the ERP free again the same save completes, and the run exits 0.
"$winproj" Bridge.mpp --script "$data/demo-baseline-new.script" --run SaveBaseline >/dev/null 2>free.err ||
    fail "the Save Baseline with the ERP free failed: $(cat free.err)"
tr -d '\r' <Bridge.log | tail -n 1 | holds '^Save Baseline completed$' || fail "the free Save Baseline did not complete"

# 3. KOVA_HOME names a folder that does not exist, or one kova-setup never laid out.
empty=$(mktemp -d)
for folder in "$KOVA_HOME-misspelt" "$empty"; do
    why="it has no planning program"
    [ "$folder" = "$empty" ] || why="it does not exist"
    status=0
    KOVA_HOME=$folder "$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null \
        2>home.err || status=$?
    [ "$status" = 2 ] || fail "winproj took the machine folder $folder (exit $status): $(cat home.err)"
    grep -q "^winproj: $folder is not a machine folder laid out by kova-setup ($why; KOVA_HOME names it); lay it out with: kova-setup --home $folder$" home.err ||
        fail "the refusal of $folder does not say how to lay it out: $(cat home.err)"
done
[ ! -e "$KOVA_HOME-misspelt" ] || fail "a misspelt machine folder was made"
[ -z "$(ls -A "$empty")" ] || fail "something was made in an empty folder: $(ls -A "$empty")"
rmdir "$empty"
echo "failed runs passed"
