# The timing shared by the benches that run a command as the planner runs it: whole `winproj`
# processes, the command against its floor (the host's own open and save of the same plan), in pairs,
# the plan and the ERP put back before each run. A bench script sources this after `set -euo pipefail`,
# calls process_home, writes its seed, calls process_install, connects its plan, calls process_keep, and
# gives its floor and its command as functions that run `"$@" "$winproj" ...`: the runner
# (process_timed, or process_counted NAME) comes first in "$@". Then process_run times the pairs, or,
# with CALLGRIND set, counts the instructions of one pair instead.

# process_home BUILD_DIR NAME: the build's programs ($build, $setup, $erp, $tolvane, $winproj) and a new
# machine folder $home, named after NAME, made the machine's KOVA_HOME; it is removed at the end unless
# KEEP is set.
process_home() {
    build=$(realpath "$1")
    setup="$build/tools/kova-setup/kova-setup" erp="$build/tools/kova-erp/kova-erp"
    tolvane="$build/setup/tolvane" winproj="$build/tools/winproj/winproj"
    home=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
    trap '[ -n "${KEEP:-}" ] || rm -rf "$home"' EXIT
    export KOVA_HOME="$home"
}

# process_install SEED: the machine installed as the demo's is (the ERP's settings, the database DEMO made
# from SEED as the default, the template additions), then $home made the working folder.
process_install() {
    "$setup" >/dev/null
    "$erp" create DEMO --seed "$1" --default >/dev/null
    printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null
    cd "$home"
}

# process_keep PLAN: the plan PLAN.mpp, its log and the ERP's database kept aside in before/, for
# process_restore to put back.
process_keep() {
    process_plan=$1
    mkdir -p before
    cp "$1.mpp" before/ && sqlite3 erp/DEMO.db ".backup before/DEMO.db"
    [ ! -f "$1.log" ] || cp "$1.log" before/
}

# process_restore: the plan, its log and the ERP's database as process_keep found them, no journal.
process_restore() {
    local plan=$process_plan
    cp "before/$plan.mpp" "$plan.mpp" && rm -f erp/DEMO.db-wal erp/DEMO.db-shm && cp before/DEMO.db erp/DEMO.db
    rm -f "$plan.log" "$plan.jnl"
    [ ! -f "before/$plan.log" ] || cp "before/$plan.log" "$plan.log"
}

# process_timed COMMAND...: runs the command as one process, its input and output left as they are, and
# writes "wall processor kilobytes" to process.figures: the wall time and the user and system processor
# time in seconds, and the largest resident size the process reached (/usr/bin/time).
process_timed() {
    local start end user system kilobytes
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o process.time "$@"
    end=$(date +%s.%N)
    read -r user system kilobytes < <(tail -n 1 process.time)
    echo "$(echo "$end - $start" | bc) $(echo "$user + $system" | bc) $kilobytes" >process.figures
}

# process_counted NAME COMMAND...: runs the command as one process under callgrind, its profile left in
# callgrind.out.NAME, and writes the number of instructions it ran to process.figures.
process_counted() {
    valgrind --tool=callgrind --callgrind-out-file="callgrind.out.$1" --log-file=process.valgrind "${@:2}"
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' process.valgrind >process.figures
}

# process_ratio A B: A / B with two decimals.
process_ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# process_row RUN "WALL PROCESSOR KILOBYTES" "WALL PROCESSOR KILOBYTES": a row of the pairs' table, the
# floor's figures, the command's, and the command's ratios to the floor.
process_row() {
    local fw fp fk cw cp ck
    read -r fw fp fk <<<"$2"
    read -r cw cp ck <<<"$3"
    printf '| %s | %.2f s, %.2f s, %d MB | %.2f s, %.2f s, %d MB | %sx, %sx, %sx |' "$1" "$fw" "$fp" $((fk / 1024)) \
        "$cw" "$cp" $((ck / 1024)) "$(process_ratio "$cw" "$fw")" "$(process_ratio "$cp" "$fp")" \
        "$(process_ratio "$ck" "$fk")"
}

# process_pairs RUNS LABEL FLOOR COMMAND [AFTER]: RUNS pairs, the floor, then the command, each timed as
# one process after process_restore. Prints the table, a row a pair (LABEL names the command's column),
# and keeps the pairs in pairs.txt, a line each: the floor's wall, processor and kilobytes, the command's,
# then the 1-minute load average before and after the pair (with LOAD set, also a last column of the
# table). AFTER, if given, is run after each pair with the command's wall, processor and kilobytes.
process_pairs() {
    local runs=$1 label=$2 floor=$3 command=$4 after=${5:-} i load floor_figures command_figures cw cp ck
    if [ -n "${LOAD:-}" ]; then
        printf '| run | floor: wall, processor, peak | %s: wall, processor, peak | ratios | load before, after |\n' "$label"
        printf '|---|---|---|---|---|\n'
    else
        printf '| run | floor: wall, processor, peak | %s: wall, processor, peak | ratios |\n|---|---|---|---|\n' "$label"
    fi
    : >pairs.txt
    for i in $(seq "$runs"); do
        load=$(cut -d' ' -f1 /proc/loadavg)
        process_restore
        "$floor" process_timed
        floor_figures=$(cat process.figures)
        process_restore
        "$command" process_timed
        command_figures=$(cat process.figures)
        load="$load $(cut -d' ' -f1 /proc/loadavg)"
        echo "$floor_figures $command_figures $load" >>pairs.txt
        process_row "$i" "$floor_figures" "$command_figures"
        if [ -n "${LOAD:-}" ]; then echo " ${load/ /, } |"; else echo; fi
        read -r cw cp ck <<<"$command_figures"
        [ -z "$after" ] || "$after" "$cw" "$cp" "$ck"
    done
}

# process_instructions FLOOR COMMAND [LEFT]: one pair under callgrind, each run after process_restore; prints
# the instructions of each and their ratio. With LEFT, also the floor of the plan the command left (where
# the command makes the plan larger), counted right after it, and the command's ratio to that.
process_instructions() {
    local floor command left
    process_restore
    "$1" process_counted floor
    floor=$(cat process.figures)
    process_restore
    "$2" process_counted command
    command=$(cat process.figures)
    printf 'instructions: floor %s, command %s, ratio %sx\n' "$floor" "$command" "$(process_ratio "$command" "$floor")"
    [ -n "${3:-}" ] || return 0
    "$1" process_counted left
    left=$(cat process.figures)
    printf 'instructions: its plan'"'"'s floor %s, ratio %sx\n' "$left" "$(process_ratio "$command" "$left")"
}

# process_run RUNS LABEL FLOOR COMMAND [AFTER]: process_pairs, or with CALLGRIND set process_instructions.
process_run() {
    if [ -n "${CALLGRIND:-}" ]; then
        process_instructions "$3" "$4" "${5:-}"
    else
        process_pairs "$@"
    fi
}

# process_median EXPRESSION: the median over the pairs of an awk expression of pairs.txt's columns
# ($1-$3 the floor's wall, processor, kilobytes; $4-$6 the command's); the lower of two middle ones.
process_median() {
    awk "{print $1}" pairs.txt | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# process_medians [FORMAT EXPRESSION]...: a line of the medians of the pairs' three ratios, each FORMAT
# given then filled with the median of its EXPRESSION (as process_median takes it). Nothing with CALLGRIND.
process_medians() {
    [ -z "${CALLGRIND:-}" ] || return 0
    printf 'medians: wall ratio %.2fx, processor ratio %.2fx, peak memory ratio %.2fx' \
        "$(process_median '$4 / $1')" "$(process_median '$5 / $2')" "$(process_median '$6 / $3')"
    while [ "$#" -ge 2 ]; do
        # shellcheck disable=SC2059 # the format is the caller's
        printf "$1" "$(process_median "$2")"
        shift 2
    done
    echo
}
