#!/usr/bin/env bash
# winproj as a planner runs it in the tables of cut runs: a plan opened with the journal of a run that was
# cut off beside it shows one box as it opens (the run finished, or what waits and why, or the journal
# named damaged), and the planner answers it before anything else: in a script its first step is that box,
# at the prompt the first line typed is OK. A script whose first box is not there fails as any script does.
# A dump without a command and --mend-journal only look: no box, nothing added. The program is
# $WINPROJ_PROGRAM; the arguments are winproj's.
# Where a cut connect is finished and Kova's link of the plan's file name may be another plan file's, the
# opening first asks whether it is this plan's: in a script the planner answers that question, where it
# comes, with $KOVA_PLANNER_LINK_ANSWER (Yes or No; unset: it is not answered, and the script fails
# there). At the prompt the first line typed stays OK.
set -euo pipefail
program=${WINPROJ_PROGRAM:?WINPROJ_PROGRAM names the winproj program}
args=("$@")
script_at=-1 plan="" runs=0 dump=0 mend=0
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[$i]} in
    --script) script_at=$((i + 1)); i=$((i + 1)) ;;
    --home | --transcript | --view | --select) i=$((i + 1)) ;;
    --run) runs=$((runs + 1)); i=$((i + 1)) ;;
    --dump) dump=1 ;;
    --mend-journal) mend=1 ;;
    --) plan=${args[$((i + 1))]:-}; break ;;
    -*) ;;
    *) [ -n "$plan" ] || plan=${args[$i]} ;;
    esac
done
journal=""
[ -z "$plan" ] || journal=${plan%.mpp}.jnl
if [ -z "$journal" ] || { [ ! -e "$journal" ] && [ ! -L "$journal" ]; } || [ "$mend" = 1 ] ||
    { [ "$dump" = 1 ] && [ "$runs" = 0 ]; }; then
    exec "$program" "$@"
fi
# The program takes the place of this script (signals sent to it reach the program).
if [ "$script_at" -ge 0 ]; then
    script=${args[$script_at]}
    args[$script_at]=/dev/stdin
    exec "$program" "${args[@]}" < <(
        [ -z "${KOVA_PLANNER_LINK_ANSWER:-}" ] ||
            echo "maybe box $KOVA_PLANNER_LINK_ANSWER contains \"Kova holds a connection of a plan file named\""
        echo 'box OK'
        cat "$script"
    )
fi
exec "$program" "$@" < <(echo OK; cat)
