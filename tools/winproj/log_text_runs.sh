#!/usr/bin/env bash
# End to end: text that comes from Kova or from the plan and holding a control character (a line feed, a
# carriage return, CR LF, ESC, BEL, NUL, a tab, DEL, the C1 control CSI) is shown escaped in the plan's log,
# in the message box and in winproj's own failure line, and stays on its line: no line is forged, no byte
# that steers a terminal is written. A table of control characters x where the text comes from:
#   description  a charge element's description in Kova, which the plan-owned synchronisation names when
#                Kova removes the element
#   project      (but CR LF) the plan's Kova project code, which the synchronisation names in its first log line and,
#                finding no such link in Kova, in its refusal (the log, the box, winproj's failure line)
# Usage: log_text_runs.sh KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
. "$(dirname "$0")/demo_machine.sh" "$@"
data="$source/testdata"

"$winproj" --script "$data/demo-connect.script" --run ConnectProject >/dev/null || fail "the scripted connect failed"
# The plan takes the ownership of its structure: Kova then removes an element no task of the plan holds.
"$winproj" --script "$data/demo-sync-transfer.script" Bridge.mpp --run ConnectionDetails --run SynchronizeBudgetSchedule \
    >/dev/null 2>&1 || fail "the transfer of the ownership to the plan failed"
sed '/^box Yes/d' "$data/demo-sync-transfer.script" | sed -n '/frmSyncOptions/,$p' >plan-owned.script
cp -a Bridge.mpp owned.mpp
cp -a erp owned-erp

# A row: a name, the character as a JSON escape, the character as printf writes it, how the log shows it.
rows=(
    'LF|\n|\n|\n'
    'CR|\r|\r|\r'
    'CRLF|\r\n|\r\n|\r\n'
    'ESC|\u001b|\033|\u{1B}'
    'BEL|\u0007|\007|\u{7}'
    'NUL|\u0000||\u{0}'
    'TAB|\t|\t|\t'
    'DEL|\u007f|\177|\u{7F}'
    'CSI|\u009b|\302\233|\u{9B}'
)

# No control byte in FILE but the line ends: CR LF in the log, LF in what winproj writes to the terminal.
clean() { # FILE [LINE-END]
    python3 - "$1" "${2:-CRLF}" <<'EOF'
import re, sys
data = open(sys.argv[1], 'rb').read()
data = data.replace(b'\r\n' if sys.argv[2] == 'CRLF' else b'\n', b'')
bad = [m.start() for m in re.finditer(rb'[\x00-\x1f\x7f]|\xc2[\x80-\x9f]', data)]
sys.exit(1 if bad else 0)
EOF
}
# FILE holds, as one line of its own, a line with TEXT.
on_one_line() { # TEXT FILE
    tr -d '\r' <"$2" | holds -F -- "$1"
}

cases=0
for row in "${rows[@]}"; do
    IFS='|' read -r name json raw shown <<<"$row"
    marked="BEFORE${shown}AFTER"

    # description (Kova refuses a control character in an element's code)
    for source_of in description; do
        rm -rf Bridge.* erp && cp -a owned.mpp Bridge.mpp && cp -a owned-erp erp
        id=BR29 description="BEFORE${json}AFTER" line="Charge Element BR29 (\"$marked\")"
        printf '{"project": "BRIDGE", "plan": "MAIN", "changes": [{"op": "add", "id": "%s", "description": "%s", "type": 4, "parent": "BR20", "obs": "CONS-S", "start": "2024-03-04 08:00", "finish": "2024-07-12 17:00"}]}' \
            "$id" "$description" >unheld.json
        what="$name $source_of"
        "$erp" change DEMO unheld.json >/dev/null || fail "$what: kova-erp could not add the element"
        "$winproj" --script plan-owned.script Bridge.mpp --run SynchronizeBudgetSchedule >run.out 2>&1 ||
            fail "$what: the synchronisation failed: $(tail -n 3 run.out)"
        clean Bridge.log || fail "$what: the log holds a control character: $(cat -A Bridge.log)"
        on_one_line "$line in Kova was held by no task" Bridge.log ||
            fail "$what: the element's line is not whole: $(cat -A Bridge.log)"
        cases=$((cases + 1))
    done

    # project: the plan's project code holds the character. A field of the plan holds no line break; a CR LF,
    # how the system's own texts break their lines, is what the log and the boxes keep.
    [ "$name" = CRLF ] && continue
    what="$name project"
    rm -rf Bridge.* erp && cp -a owned-erp erp
    python3 - owned.mpp Bridge.mpp "BEFORE${json}AFTER" <<'EOF'
import json, sys
plan = json.load(open(sys.argv[1]))
for p in plan['properties']:
    if p['name'] == 'KovaProject':
        p['value'] = json.loads('"' + sys.argv[3] + '"')
json.dump(plan, open(sys.argv[2], 'w'), indent=1)
EOF
    echo 'box OK contains "The Current Project is not linked to Kova"' >refused.script
    rc=0
    "$winproj" --script refused.script --transcript refused.transcript Bridge.mpp --run SynchronizeBudgetSchedule \
        >refused.out 2>refused.err || rc=$?
    [ "$rc" = 1 ] || fail "$what: exit $rc: $(cat -A refused.err)"
    clean Bridge.log || fail "$what: the log holds a control character: $(cat -A Bridge.log)"
    clean refused.err LF || fail "$what: winproj's failure line holds a control character: $(cat -A refused.err)"
    clean refused.out LF || fail "$what: the output holds a control character: $(cat -A refused.out)"
    on_one_line "Synchronize ChBS/Budget/Schedule with Kova Project $marked..." Bridge.log ||
        fail "$what: the first line is not whole: $(cat -A Bridge.log)"
    on_one_line "Kova holds no External Schedule link of Bridge.mpp to project $marked, plan MAIN" Bridge.log ||
        fail "$what: the refusal is not whole on its line: $(cat -A Bridge.log)"
    # The box shows it escaped: the transcript quotes the box's text with its backslashes doubled.
    holds -F -- "to project BEFORE${shown//\\/\\\\}AFTER, plan MAIN" refused.transcript ||
        fail "$what: the box does not show it escaped: $(grep -a '^box' refused.transcript | cat -A)"
    holds -F -- "to project $marked, plan MAIN" refused.err ||
        fail "$what: winproj's failure line does not show it escaped: $(cat -A refused.err)"
    cases=$((cases + 1))
done
echo "log_text_runs: $cases cases passed"
