# Sourced by interleaving_runs.sh: the normalised state of a machine folder's plan and ERP, and the
# comparison of a cut run's state with the uncut run's.
#
# state PLAN: prints one item a line, "KIND<TAB>KEY<TAB>VALUE...", sorted, from the plan PLAN and the ERP
# backend DEMO of the folder it runs in; beside it, names.txt maps each budget line item to the numbers
# Kova gave its lines ("KIND<TAB>KEY<TAB>VALUE...<TAB>CE<TAB>NUMBER"). What is left out or rewritten,
# because two runs that each did right may differ there:
# - the numbers Kova gave budget lines (seq_no, the plan's Text4 and the number in Text20): a line the
#   recovery put back to waiting and brought in again, or one made anew, holds another number than in
#   the uncut run; lines are compared by what they hold, a multiset;
# - baseline numbers and their change times (Kova numbers them on; the plan's KovaBaseline is written
#   as the description of the baseline it names), and, where the cut run had not made its baseline in
#   Kova, how many baselines of a description there are: Save Baseline asked again is then a retry on
#   the cut side and a second ask on the uncut one (a baseline made twice is checked on its own, against
#   the uncut side); where it had, the counts must agree (KOVA_COMPARE_BASELINE_COUNTS);
# - the plan's unique ids and row numbers of tasks and assignments (a line may be made again);
# - the log itself, the journal and other side files, and what the commands printed;
# - charge elements' change times and cost amounts Kova derives;
# - an ERP line's net quantity where the two sides differ in it alone and the cut side's is its quantity:
#   Kova sets it from the quantity a line is created with and keeps it on updates, so a line the cut run
#   had not made yet, made with the quantity the planner typed since, has another than the uncut run's.
# Kept: every ERP line's charge element, cost type, cost object, employee, trade group, quantities,
# durations, unit, dates, link state and plan file; the External Schedule links with their ownership;
# baselines by description and status; charge elements with parent, type, description and dates; the
# plan's budget lines (element, cost type, cost object, quantity, link state, name), its charge-element
# tasks (code, parent code, name), its Kova document properties, and the next command's exit status.
# The ERP's backend read for the state. A read that fails (the database busy past the wait, its file
# missing) is written to state-unread.txt, as is a plan that does not open and an ERP without the budget
# lines and charge elements every row's ERP keeps: a state that lacks a part is never compared as one.
erp_read() { # SQL
    sqlite3 -cmd '.timeout 30000' -separator $'\t' erp/DEMO.db "$1" 2>>state-unread.txt ||
        printf '%s failed\n' "${1%%,*}" >>state-unread.txt
}
state() {
    local plan=$1
    rm -f state-unread.txt
    erp_read "select 'erp-line', ce_id, cost_type, cost_object, employee, trade_group,
        quantity, required_quantity, net_quantity, duration, required_duration, unit, start_ts, finish_ts,
        schedule_link, external_schedule, seq_no from budget_line order by 1, 2, 3, 4" |
        awk -F'\t' -v OFS='\t' '{n = $NF; NF--; print $0, $2, n}' >names.txt
    if [ -e "$plan" ] && "$winproj" "$plan" --dump >state-dump.txt 2>&1; then
        awk -f "$plan_awk" state-dump.txt >>names.txt
    else
        printf 'plan\t%s\tdoes not open\n' "$plan"
        # A plan that does not open is no state to compare: the cut side fails on it on its own, and an
        # uncut side is run again.
        printf 'the plan %s did not open: %s\n' "$plan" "$(tail -n 3 state-dump.txt 2>/dev/null | tr '\n' ' ')" >>state-unread.txt
    fi
    # The items without the numbers the names map keeps.
    awk -F'\t' -v OFS='\t' '{NF -= 2; print}' names.txt
    erp_read "select 'erp-link', external_schedule, project_id, plan_id, ce_id, ownership
        from external_schedule_link"
    erp_read "select 'erp-baseline', description, status, count(*) from baseline
        group by description, status"
    erp_read "select 'erp-element', ce_id, description, ce_type, parent_ce_id, linked_ce_id,
        sched_start_ts, sched_finish_ts from charge_element" | tee state-elements.txt
    [ -s state-elements.txt ] || echo "the ERP read holds no charge element" >>state-unread.txt
    grep -q '^erp-line' names.txt || echo "the ERP read holds no budget line" >>state-unread.txt
    if [ -s state-dump.txt ]; then
        # The plan's Kova properties; its Kova baseline by the description Kova gives it.
        awk '/^properties/ {p = 1; next} /^[a-z]/ {p = 0} p && /^  "(Kova|Ownership|OBSCode|SendActual|Delete|Sort|Milestone|Standalone)/' \
            state-dump.txt | while read -r name kind value; do
            if [ "$name" = '"KovaBaseline"' ] && [ "$value" != 0 ]; then
                value="$(erp_read "select description from baseline where baseline_id = $value")"
            fi
            printf 'plan-property\t%s\t%s %s\n' "$name" "$kind" "$value"
        done
    fi
}

# compare CUT UNCUT OUT: the items of the cut side's state.txt that differ from the uncut side's, each
# passed only where a line of the cut side's logs that the uncut side's logs lack names it, and no line is
# lost; a charge element's (or its task's) other dates are named too by a budget line the log names of it or
# of an element below it (the dates follow the lines); an unlinked ERP line the cut run made passes where an
# ERP user unlinked it meanwhile (KOVA_COMPARE_USER_UNLINKED: " CE/NUMBER ..."), and an unlinked ERP line a copy
# of the plan made for itself meanwhile (KOVA_COMPARE_COPY_MADE: a copy taken before the cut run made its
# line makes it for itself, which the plan then lets go of, as without any cut). A line the uncut side holds is
# named by the number it has there only where the cut side has an ERP line of that number, element, cost type
# and cost object (the same line, held otherwise). A plan line is named too by its task's name in quotes,
# and an ERP line the cut side's plan holds by the name of the task that holds it (a create the recovery
# could not settle, made anew, as the log says). With KOVA_COMPARE_WITHOUT_DATES set (a cut synchronisation, and a next command that sends
# nothing) the schedule's dates are left out, and a plan line that waits on the cut side where the uncut
# side holds it linked (with its ERP line) waits for that synchronisation: it passes; so does an ERP line
# still linked on the cut side that the uncut side unlinked, where the cut side's plan holds none of it.
# With KOVA_COMPARE_WITHOUT_UNIT set (the planner typed another cost object over the row's line) the ERP
# lines' units are left out: a line Kova makes takes its cost object's unit, one whose cost object the
# plan changed keeps the unit it had, and which of the two a side has depends only on whether the cut
# run had made the line. With KOVA_COMPARE_CONNECTION_KEPT set (a retried connect refused because the
# recovery left the cut run's link in Kova, and the log says so) the plan's items are named by that log
# line: the plan holds nothing of a connection it was never saved with; Kova's items are compared whole,
# but for a baseline the uncut side made, which the cut side's plan, not connected, cannot.
# Where the cut side's log says that Kova holds no External Schedule link of the plan (a disconnect Kova took
# whose journal is gone: the plan still records its connection), the plan's Kova properties are named by it.
# Writes one line per difference to OUT: "named ..." or "FAIL ...".
compare_states() {
    local cut=$1 uncut=$2 out=$3
    # What is made of the uncut side's files is written beside the cut side's: many rows measured by one
    # uncut side are compared at once, and none may read what another is still writing.
    local side sorted us="$cut/uncut-state.sorted"
    for side in "$cut" "$uncut"; do
        sorted="$cut/state.sorted"
        [ "$side" = "$cut" ] || sorted=$us
        # Without the schedule's dates: an ERP line's start and finish, an element's scheduled dates.
        awk -F'\t' -v OFS='\t' -v nodates="${KOVA_COMPARE_WITHOUT_DATES:-}" -v counts="${KOVA_COMPARE_BASELINE_COUNTS:-}" \
            -v nounit="${KOVA_COMPARE_WITHOUT_UNIT:-}" '
            nodates && $1 == "erp-line" {$13 = $14 = "-"}
            nounit && $1 == "erp-line" {$12 = "-"}
            nodates && $1 == "erp-element" {$7 = $8 = "-"}
            !counts && $1 == "erp-baseline" {NF = 3}
            {print}' "$side/state.txt" | sort >"$sorted"
    done
    awk -F'\t' -v OFS='\t' -v nodates="${KOVA_COMPARE_WITHOUT_DATES:-}" -v nounit="${KOVA_COMPARE_WITHOUT_UNIT:-}" '
        nodates && $1 == "erp-line" {$13 = $14 = "-"}
        nounit && $1 == "erp-line" {$12 = "-"}
        {print}' "$cut/names.txt" >"$cut/names.cmp"
    awk -F'\t' -v OFS='\t' -v nodates="${KOVA_COMPARE_WITHOUT_DATES:-}" -v nounit="${KOVA_COMPARE_WITHOUT_UNIT:-}" '
        nodates && $1 == "erp-line" {$13 = $14 = "-"}
        nounit && $1 == "erp-line" {$12 = "-"}
        {print}' "$uncut/names.txt" >"$cut/uncut-names.cmp"
    sort -u "$cut"/log-*.txt 2>/dev/null >"$cut/logs.sorted" || true
    sort -u "$uncut"/log-*.txt 2>/dev/null >"$cut/uncut-logs.sorted" || true
    comm -23 "$cut/logs.sorted" "$cut/uncut-logs.sorted" >"$cut/extra-log.txt"
    {
        comm -23 "$cut/state.sorted" "$us" | sed 's/^/cut\t/'
        comm -13 "$cut/state.sorted" "$us" | sed 's/^/uncut\t/'
    } | awk -F'\t' -v OFS='\t' -v names="$cut/names.cmp" -v unames="$cut/uncut-names.cmp" -v logs="$cut/extra-log.txt" \
        -v pending="${KOVA_COMPARE_WITHOUT_DATES:-}" -v kept="${KOVA_COMPARE_CONNECTION_KEPT:-}" -v unlinked="${KOVA_COMPARE_USER_UNLINKED:-}" -v copymade="${KOVA_COMPARE_COPY_MADE:-}" -v cutstate="$cut/state.sorted" -v uncutstate="$us" '
        BEGIN {
            # With a synchronisation still to come: the plan lines that wait on the cut side, and those
            # the uncut side holds, by element, cost type, cost object and quantity.
            while ((getline l < cutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "plan-line" && f[6] == "2") { waits[f[2] "\t" f[3] "\t" f[4] "\t" f[5]] = 1; o = f[4]; sub(/.*\./, "", o); waitsErp[f[2] "\t" f[3] "\t" o] = 1 }
            }
            close(cutstate)
            while ((getline l < cutstate) > 0) {
                split(l, f, "\t")
                # ERP lines waiting on the cut side, by element, cost type and cost object.
                if (f[1] == "erp-line" && f[15] == "2") waitsInKova[f[2] "\t" f[3] "\t" f[4]] = 1
            }
            close(cutstate)
            # ERP lines the cut side has still linked to the plan and the uncut side unlinked, by all
            # their values but the link.
            while ((getline l < cutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line" && f[15] == "3" && f[16] == "Bridge.mpp") { k = f[2]; for (i = 3; i <= 14; i++) k = k "\t" f[i]; linkedCut[k] = 1 }
            }
            while ((getline l < uncutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line" && f[15] == "1" && f[16] == "") { k = f[2]; for (i = 3; i <= 14; i++) k = k "\t" f[i]; unlinkedUncut[k] = 1 }
            }
            close(uncutstate)
            # ERP lines by all their values but the net quantity, on each side.
            close(cutstate)
            while ((getline l < cutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line") { k = f[2]; for (i = 3; i <= 16; i++) if (i != 9) k = k "\t" f[i]; cutNoNet[k] = f[9] }
            }
            close(uncutstate)
            while ((getline l < uncutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line") { k = f[2]; for (i = 3; i <= 16; i++) if (i != 9) k = k "\t" f[i]; uncutNoNet[k] = f[9] }
            }
            close(uncutstate)
            # ERP lines waiting on the cut side and linked to the plan on the uncut side, by all their
            # values but the link.
            close(cutstate)
            while ((getline l < cutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line" && f[15] == "2" && f[16] == "") { k = f[2]; for (i = 3; i <= 14; i++) k = k "\t" f[i]; waitsCutAll[k] = 1 }
            }
            close(cutstate)
            while ((getline l < uncutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-line" && f[15] == "3" && f[16] == "Bridge.mpp") { k = f[2]; for (i = 3; i <= 14; i++) k = k "\t" f[i]; linkedUncutAll[k] = 1 }
            }
            close(uncutstate)
            while ((getline l < uncutstate) > 0) {
                split(l, f, "\t")
                if (f[1] == "erp-element") parent[f[2]] = f[5]
                if (f[1] == "plan-line" && f[6] == "3") {
                    held[f[2] "\t" f[3] "\t" f[4] "\t" f[5]] = 1
                    o = f[4]; sub(/.*\./, "", o); heldErp[f[2] "\t" f[3] "\t" o] = 1
                }
            }
            while ((getline l < names) > 0) {
                n = split(l, f, "\t")
                item = f[1]; for (i = 2; i <= n - 2; i++) item = item "\t" f[i]
                numbers[item] = numbers[item] " " f[n - 1] "/" f[n]
                if (f[1] == "plan-line") { planHolds[f[n - 1] "/" f[n]] = 1; nm = f[n - 2]; sub(/ \/ .*/, "", nm); holder[f[n - 1] "/" f[n]] = nm }
                # A line of the same element, cost type and cost object: the same line with other values.
                like[f[1] "\t" f[2] "\t" f[3] "\t" f[4]] = like[f[1] "\t" f[2] "\t" f[3] "\t" f[4]] " " f[n - 1] "/" f[n]
            }
            # The numbers of the items of the uncut side, and the ERP lines of the cut side by element,
            # cost type and cost object: a line the uncut side holds is named by the log of the cut side
            # only as a line the cut side has too, of that element, cost type and cost object.
            while ((getline l < unames) > 0) {
                n = split(l, f, "\t")
                item = f[1]; for (i = 2; i <= n - 2; i++) item = item "\t" f[i]
                unumbers[item] = unumbers[item] " " f[n - 1] "/" f[n]
            }
            close(names)
            while ((getline l < names) > 0) {
                n = split(l, f, "\t")
                if (f[1] == "erp-line") cutLine[f[n - 1] "/" f[n] "\t" f[3] "\t" f[4]] = 1
            }
            close(names)
            while ((getline l < logs) > 0) logl[++nlog] = l
            # The charge elements each side holds in Kova, by code; and whether the log of the cut side says
            # that the structure of the plan did not reach Kova (a synchronisation sends it later).
            close(cutstate); close(uncutstate)
            while ((getline l < cutstate) > 0) { split(l, f, "\t"); if (f[1] == "erp-element") cutElement[f[2]] = 1 }
            close(cutstate)
            while ((getline l < uncutstate) > 0) { split(l, f, "\t"); if (f[1] == "erp-element") uncutElement[f[2]] = 1 }
            close(uncutstate)
            for (i = 1; i <= nlog; i++) if (index(logl[i], "The Charge Breakdown Structure of the plan, which a run of this plan that was not saved")) notSent = 1
            # Whether the log of the cut side says that Kova holds no External Schedule link of the plan,
            # which records its connection: the plan'"'"'s connection as a whole is named.
            for (i = 1; i <= nlog; i++) if (index(logl[i], "Kova holds no External Schedule link of ")) noLink = 1
            # Whether the log says that another plan was saved over the cut run'"'"'s plan, and that what that
            # run had not sent is never sent (no plan holds it).
            for (i = 1; i <= nlog; i++) if (index(logl[i], "had not sent to Kova when it was cut off") && index(logl[i], "is never sent: no plan holds it now")) savedOver = 1
        }
        function named_line(list,   k, m, p, ce, seq, i) {
            m = split(list, p, " ")
            for (k = 1; k <= m; k++) {
                ce = p[k]; sub(/\/.*/, "", ce); seq = p[k]; sub(/.*\//, "", seq)
                if (seq == "") continue
                for (i = 1; i <= nlog; i++)
                    if (index(logl[i], "Budget line " seq " of Charge Element " ce " ")) return ce " " seq
            }
            return ""
        }
        # A budget line of the element or of one below it that the log names: its dates follow its lines.
        function named_line_below(ce,   e, i, up, steps) {
            for (e in parent) {
                for (up = e; up != "" && up != ce && steps++ < 100; up = parent[up]);
                if (up != ce) continue
                for (i = 1; i <= nlog; i++)
                    if (logl[i] ~ /^ *Budget line [0-9]+ of Charge Element / && index(logl[i], " of Charge Element " e " ")) return e
            }
            return ""
        }
        # Every line of the item is one the cut run made and an ERP user unlinked (KOVA_COMPARE_USER_UNLINKED).
        function user_unlinked(list,   k, m, p) { return all_in(list, unlinked) }
        function all_in(list, set,   k, m, p) {
            m = split(list, p, " ")
            for (k = 1; k <= m; k++) if (!index(set, " " p[k] " ")) return 0
            return m > 0
        }
        # A line of the list held by a plan line whose task the log names.
        function named_holder(list,   k, m, p) {
            m = split(list, p, " ")
            for (k = 1; k <= m; k++) if (p[k] in holder && named_word("\"" holder[p[k]] "\"") != "") return "task \"" holder[p[k]] "\""
            return ""
        }
        function held_any(list,   k, m, p) {
            m = split(list, p, " ")
            for (k = 1; k <= m; k++) if (planHolds[p[k]]) return 1
            return 0
        }
        function named_word(word,   i) {
            if (word == "") return ""
            for (i = 1; i <= nlog; i++) if (index(logl[i], word)) return word
            return ""
        }
        {
            side = $1; kind = $2
            item = $2; for (i = 3; i <= NF; i++) item = item "\t" $i
            shown = item; gsub(/\t/, " | ", shown)
            # With the connection kept, the lines the cut run had not linked yet wait in Kova, where the
            # uncut run linked them: the same lines, to come with the connect after the link is removed.
            if (kept && kind == "erp-line") {
                k = $3; for (i = 4; i <= 15; i++) k = k "\t" $i
                if (side == "cut" && $16 == "2" && $17 == "" && linkedUncutAll[k]) {
                    print "named", "the cut side has " shown ", waiting: the cut run had not linked it to the connection its log says stays"; next
                }
                if (side == "uncut" && $16 == "3" && $17 == "Bridge.mpp" && waitsCutAll[k]) {
                    print "named", "the uncut run has " shown ", the cut side has it waiting: the cut run had not linked it to the connection its log says stays"; next
                }
            }
            # Kova sets the net quantity of a line from the quantity it is created with and keeps it when the
            # quantity is updated: a line the cut run had not made yet is made with the quantity typed
            # since, where the uncut run made it with the one before and updated it.
            if (kind == "erp-line") {
                k = $3; for (i = 4; i <= 17; i++) if (i != 10) k = k "\t" $i
                if (side == "cut" && (k in uncutNoNet) && $10 == $9) {
                    print "named", "the cut side has " shown ", made with the quantity typed since (its net quantity that of the create)"; next
                }
                if (side == "uncut" && (k in cutNoNet) && cutNoNet[k] == $9) {
                    print "named", "the uncut run has " shown ", the cut side the line made with the quantity typed since"; next
                }
            }
            if (kept && kind ~ /^plan-/) {
                print "named", "the " (side == "cut" ? "cut side" : "uncut run") " has " shown ": the plan'"'"'s connection, which the cut side'"'"'s log says stays in Kova as the cut run made it"; next
            }
            if (pending && kind == "plan-line" && side == "cut" && $7 == "2" && held[$3 "\t" $4 "\t" $5 "\t" $6]) {
                print "named", "the cut side has " shown ", waiting for the synchronisation the next command is not"; next
            }
            if (pending && kind == "plan-line" && side == "uncut" && $7 == "3" && waits[$3 "\t" $4 "\t" $5 "\t" $6]) {
                print "named", "the uncut run has " shown ", the cut side has it waiting for the next synchronisation"; next
            }
            if (pending && kind == "plan-line" && side == "uncut" && $7 == "3") {
                o = $5; sub(/.*\./, "", o)
                if (waitsInKova[$3 "\t" $4 "\t" o]) {
                    print "named", "the uncut run has " shown ", the cut side has its ERP line waiting for the next synchronisation"; next
                }
            }
            if (pending && kind == "erp-line" && side == "cut" && $16 == "2" && heldErp[$3 "\t" $4 "\t" $5]) {
                print "named", "the cut side has " shown ", waiting for the next synchronisation"; next
            }
            # A line the plan let go of that the cut run had not yet unlinked: the next synchronisation
            # does, where the cut side'"'"'s plan holds none of the lines of those values.
            if (pending && kind == "erp-line") {
                k = $3; for (i = 4; i <= 15; i++) k = k "\t" $i
                if (side == "cut" && $16 == "3" && unlinkedUncut[k] && !held_any(numbers[item])) {
                    print "named", "the cut side has " shown ", which the plan let go of: unlinked by the next synchronisation"; next
                }
                if (side == "uncut" && $16 == "1" && $17 == "" && linkedCut[k]) {
                    print "named", "the uncut run has " shown ", the cut side has it linked till the next synchronisation"; next
                }
            }
            if (pending && kind == "erp-line" && side == "uncut" && waitsErp[$3 "\t" $4 "\t" $5]) {
                print "named", "the uncut run has " shown ", the cut side a plan line waiting for it"; next
            }
            # With the connection kept the plan stays without one, as its log says: a baseline the uncut
            # side made (through the link of the plan file'"'"'s name) has no plan to come from on the cut side.
            if (kept && kind == "erp-baseline" && side == "uncut" && NF <= 4) {
                print "named", "the uncut run has " shown ": the cut side'"'"'s plan stays without the connection its log says stays in Kova, and makes none"; next
            }
            # A baseline the uncut side has more of, where the cut run had made its own, is lost, said or
            # not; one the cut run never made passes only where the log names it.
            if (kind == "erp-baseline" && side == "uncut" && (NF > 4 || !named_word($3))) {
                print "FAIL", "the uncut run has " shown "; lost on the cut side" (NF > 4 ? "" : ", and no log line names it"); next
            }
            # Another plan file'"'"'s line is that plan'"'"'s: changed here, it was taken for this one.
            if (kind == "erp-line" && side == "uncut" && $17 != "" && $17 != "Bridge.mpp") {
                print "FAIL", "the uncut run has " shown ", a line of another plan file that the cut side changed (misbound)"; next
            }
            if (kind == "erp-line" && side == "cut" && $16 == "1" && $17 == "" && all_in(numbers[item], copymade)) {
                print "named", "the cut side has " shown ", a line a copy of the plan made for itself meanwhile, which this plan let go of"; next
            }
            if (kind == "erp-line" && side == "cut" && $16 == "1" && $17 == "" && user_unlinked(numbers[item])) {
                print "named", "the cut side has " shown ", a line the cut run made that an ERP user unlinked"; next
            }
            # A line the uncut run sent to Kova for the plan that a new plan was saved over, which the cut run
            # had not sent: the cut side'"'"'s log says that it is never sent.
            if (savedOver && kind == "erp-line" && side == "uncut" && $16 == "3" && $17 == "Bridge.mpp") {
                print "named", "the uncut run has " shown ", which the cut run had not sent when another plan was saved over its plan (the log says it is never sent)"; next
            }
            if (kind == "erp-line" || kind == "plan-line") {
                key = $2 "\t" $3 "\t" $4 "\t" $5
                if (side == "cut") {
                    n = named_line(numbers[item])
                    if (n == "" && kind == "plan-line") { nm = $NF; sub(/ \/ .*/, "", nm); n = named_word("\"" nm "\"") }
                    # A line Kova made for a plan line the log names (a create the recovery could not
                    # settle, made anew).
                    if (n == "" && kind == "erp-line") n = named_holder(numbers[item])
                    if (n != "") print "named", "the cut side has " shown " (the log names " n ")"
                    else print "FAIL", "the cut side has " shown ", the uncut run not, and no log line names it"
                } else {
                    n = named_line(like[key])
                    # The plan line the log names, which the cut side holds otherwise.
                    if (n == "" && kind == "plan-line") { nm = $NF; sub(/ \/ .*/, "", nm); n = named_word("\"" nm "\"") }
                    if (n == "") {
                        # The line the uncut side holds there, which the cut side has of the same kind.
                        o = $5; sub(/.*\./, "", o)
                        m = split(unumbers[item], un, " "); same = ""
                        for (j = 1; j <= m; j++) if (cutLine[un[j] "\t" $4 "\t" o]) same = same " " un[j]
                        n = named_line(same)
                    }
                    if (n != "") print "named", "the uncut run has " shown ", the cut side the same line otherwise (the log names " n ")"
                    else print "FAIL", "the uncut run has " shown "; lost on the cut side"
                }
            } else if (kind == "rc") {
                if (nlog > 0) print "named", "the next command ends otherwise (" side ": " shown "), and the log says more"
                else print "FAIL", "the next command ends otherwise (" side " has " shown ") and no log line says why"
            } else {
                word = $3; gsub(/"/, "", word)
                if (kind == "erp-baseline" || kind == "erp-element" || kind == "plan-task") word = $3
                # The log words the plan Kova baseline and ownership for its reader, not by the names of the properties.
                if (kind == "plan-property" && word == "KovaBaseline") word = "Kova baseline"
                if (kind == "plan-property" && word == "OwnershipChBSAndBudgQty") word = "ownership of the Charge Breakdown Structure"
                if (named_word(word) != "") print "named", "the " side " side has " shown " (the log names " word ")"
                else if (noLink && kind == "plan-property")
                    print "named", "the " side " side has " shown ": the plan'"'"'s connection, of which the cut side'"'"'s log says Kova holds no link"
                # An element Kova made only on the uncut side (a code it generated there) is named by its
                # description in quotes, as the cut side holds it without a code.
                else if (side == "uncut" && (kind == "erp-element" || kind == "plan-task") && !cutElement[$3] &&
                         named_word("\"" (kind == "erp-element" ? $4 : $5) "\"") != "")
                    print "named", "the uncut run has " shown ", the cut side not (the log names \"" (kind == "erp-element" ? $4 : $5) "\", without a code)"
                # An element both sides hold in Kova, held otherwise on the cut side, where its log says the
                # structure of the plan did not reach Kova: the reads of Kova do not show every value (the
                # parent of a milestone beside its linked element), so that line names the structure whole.
                else if (notSent && kind == "erp-element" && cutElement[$3] && uncutElement[$3])
                    print "named", "the " side " side has " shown " (the log says the plan\047s structure did not reach Kova)"
                else if ((kind == "erp-element" || kind == "plan-task") && (below = named_line_below($3)) != "")
                    print "named", "the " side " side has " shown " (the log names a budget line of " below ", below it)"
                else print "FAIL", "the " (side == "cut" ? "cut side" : "uncut run") " has " shown ", the other not, and no log line names it"
            }
        }' >"$out"
    # A line held twice on one side and once on the other is a line doubled, whatever the log says of it:
    # the plan's linked lines by element, cost type and cost object, and Kova's lines linked to the plan by
    # those and their quantity.
    # (Kova's by their quantity too, where the side that has such a line twice also has more lines of the
    # element, cost type and cost object: one line of two holding another quantity on the other side, as
    # the ERP user's that the plan's line took, is no line doubled.)
    awk -F'\t' -v OFS='\t' '
        function count(side, key) { n[side SUBSEP key]++; keys[key] = 1 }
        FNR == 1 { side = (FILENAME == ARGV[1] ? "cut" : "uncut") }
        $1 == "plan-line" && $6 == "3" { count(side, "the plan holds " $3 " " $4 " of " $2) }
        $1 == "erp-line" && $15 == "3" && $16 == "Bridge.mpp" {
            k = "Kova links " $3 " " $4 " " $7 " of " $2 " to the plan"; count(side, k)
            kind[k] = $2 SUBSEP $3 SUBSEP $4; all[side SUBSEP $2 SUBSEP $3 SUBSEP $4]++
        }
        END {
            for (k in keys) {
                c = n["cut" SUBSEP k] + 0; u = n["uncut" SUBSEP k] + 0
                if (k in kind) {
                    ca = all["cut" SUBSEP kind[k]] + 0; ua = all["uncut" SUBSEP kind[k]] + 0
                    if ((c >= 2 && u == 1 && ca > ua) || (u >= 2 && c == 1 && ua > ca))
                        print "FAIL", "a line held twice: on the cut side " k " " c " times, on the uncut side " u " times"
                } else if ((c >= 2 && u == 1) || (u >= 2 && c == 1))
                    print "FAIL", "a line held twice: on the cut side " k " " c " times, on the uncut side " u " times"
            }
        }' "$cut/state.sorted" "$us" >>"$out"
}
