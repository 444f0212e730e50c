#!/usr/bin/env bash
# End to end: what stands in the place of a plan's side file (its journal, its log, the caches .lco, .bce
# and .obs) and is no regular file of one name -- a named pipe, a folder, a link to /dev/zero or
# /dev/null, a dangling link, a link to a file of another folder, a symbolic or a hard link to another plan
# of the same folder (Office.mpp) -- and a journal that holds no header and
# record (empty, cut inside its header, its header only) is named as damaged with the reason by
# Synchronize, Save Baseline and Master Data, at once (no command waits on a pipe or reads a device),
# and nothing is sent to Kova: the ERP's database, the plan and the file a link leads to stay as they were.
# The copy kept of unsaved changes is never written through a link in its place either.
# Usage: side_file_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
mkdir elsewhere
# Another plan of the same folder, which a link in a side file's place leads to.
printf 'add OfficeTask\nsave\nquit\n' | "$winproj" Office.mpp >/dev/null || fail "the other plan cannot be made"
office_sum=$(sha256sum Office.mpp | cut -d' ' -f1)
erp_sum() { sha256sum erp/DEMO.db | cut -d' ' -f1; }
plan_sum=$(sha256sum Bridge.mpp | cut -d' ' -f1)
header=$(printf 'Kova plan journal 1\tplan=Bridge.mpp')

lay() { # FILE KIND
    rm -rf "$1" "elsewhere/$1"
    case "$2" in
    fifo) mkfifo "$1" ;;
    folder) mkdir "$1" ;;
    zero) ln -s /dev/zero "$1" ;;
    null) ln -s /dev/null "$1" ;;
    dangling) ln -s "$PWD/elsewhere/$1" "$1" ;;
    outside) echo "another folder's file" >"elsewhere/$1"; ln -s "$PWD/elsewhere/$1" "$1" ;;
    empty) : >"$1" ;;
    cut) printf 'Kova plan jour' >"$1" ;;
    header) printf '%s\n' "$header" >"$1" ;;
    inside) ln -s Office.mpp "$1" ;;
    hardlink) ln Office.mpp "$1" ;;
    esac
}
reason() { # KIND: a piece of the reason the box gives
    case "$1" in
    fifo) echo "it is a named pipe (FIFO), not a file" ;;
    folder) echo "it is a folder, not a file" ;;
    zero) echo "it is a symbolic link to /dev/zero, a device, not a file" ;;
    null) echo "it is a symbolic link to /dev/null, a device, not a file" ;;
    dangling) echo "$PWD/elsewhere/$2, which does not exist" ;;
    outside) echo "$PWD/elsewhere/$2, a file outside the folder" ;;
    empty) echo "it is empty, and a journal is never written without its header and a record" ;;
    cut) echo "it ends inside its header" ;;
    header) echo "it holds its header and no whole record" ;;
    inside) echo "it is a symbolic link to Office.mpp, and a side file is never written through a link" ;;
    hardlink) echo "it is a file with 2 names (a hard link), and a side file is never written through a name" ;;
    esac
}

erp_before=$(erp_sum)
cases=0
for command in SynchronizeBudgetSchedule SaveBaseline SynchronizeMasterData; do
    for file in Bridge.jnl Bridge.log Bridge.lco Bridge.bce Bridge.obs; do
        kinds="fifo folder zero null dangling outside inside hardlink"
        [ "$file" = Bridge.jnl ] && kinds="$kinds empty cut header"
        for kind in $kinds; do
            name="$command $file $kind"
            lay "$file" "$kind"
            {
                echo "box OK contains \"is damaged (\""
                # A command that ends with its log offers it, unless the log itself is in the way.
                if [ "$command" != SynchronizeBudgetSchedule ] && [ "$file" != Bridge.log ]; then
                    echo 'box No contains "Would you like to view it now?"'
                fi
            } >refused.script
            set +e
            timeout 60 "$winproj" --script refused.script --transcript refused.transcript Bridge.mpp --run "$command" \
                >refused.out 2>refused.err
            rc=$?
            set -e
            [ "$rc" -ne 124 ] || fail "$name: the command hung"
            [ "$rc" -eq 1 ] || fail "$name: exit $rc, not 1: $(cat refused.err)"
            holds -F "$(reason "$kind" "$file")" refused.transcript ||
                fail "$name: the box does not give the reason: $(cat refused.transcript refused.err)"
            holds -F "$PWD/$file" refused.err || fail "$name: the failure does not name the file: $(cat refused.err)"
            holds -F "nothing is sent to Kova" refused.err || fail "$name: the failure does not say nothing is sent"
            [ "$(erp_sum)" = "$erp_before" ] || fail "$name: Kova was written"
            [ "$(sha256sum Bridge.mpp | cut -d' ' -f1)" = "$plan_sum" ] || fail "$name: the plan was changed"
            case "$kind" in
            dangling) [ ! -e "elsewhere/$file" ] || fail "$name: a file was written through the dangling link" ;;
            outside) [ "$(cat "elsewhere/$file")" = "another folder's file" ] || fail "$name: the other folder's file was changed" ;;
            esac
            [ "$(sha256sum Office.mpp | cut -d' ' -f1)" = "$office_sum" ] || fail "$name: the other plan Office.mpp was written"
            rm -rf "$file" "elsewhere/$file"
            cases=$((cases + 1))
        done
    done
done

# The copy of unsaved changes kept at a signal: a link in its place, to the other plan, is passed over and
# the copy made under the next name, which the message gives.
for kind in inside hardlink; do
    rm -f Bridge.unsaved*.mpp
    lay Bridge.unsaved.mpp "$kind"
    rm -f kept.in
    mkfifo kept.in
    "$winproj" Bridge.mpp <kept.in >kept.out 2>kept.err &
    console=$!
    exec 3>kept.in
    printf 'add KeptEdit\n' >&3
    for _ in $(seq 3000); do holds -F "Added task" kept.out && break; sleep 0.01; done
    sleep 0.1
    kill -TERM "$console"
    rc=0
    wait "$console" || rc=$?
    exec 3>&-
    [ "$rc" = 143 ] || fail "the kept copy with a $kind in its place: winproj exited $rc: $(tail -n 3 kept.out kept.err)"
    holds -F "the changes to Bridge.mpp are kept in $KOVA_HOME/Bridge.unsaved-2.mpp" kept.out ||
        fail "the kept copy with a $kind in its place is not named: $(tail -n 3 kept.out)"
    holds -F '"KeptEdit"' Bridge.unsaved-2.mpp || fail "the kept copy with a $kind in its place lost the edit"
    [ "$(sha256sum Office.mpp | cut -d' ' -f1)" = "$office_sum" ] || fail "the kept copy was written through a $kind into Office.mpp"
    rm -f Bridge.unsaved*.mpp kept.in
    cases=$((cases + 1))
done
"$winproj" Office.mpp --dump | holds -F "OfficeTask" || fail "the other plan Office.mpp no longer opens"

# With the side files in order again the same commands run.
"$winproj" --script "$data/demo-budget-sync-netchange.script" Bridge.mpp --run SynchronizeBudgetSchedule >/dev/null ||
    fail "the synchronisation does not run once the side files are in order"
echo "side_file_runs: $cases cases passed"
