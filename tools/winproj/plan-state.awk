# The plan as the interleaving table compares it, from `winproj --dump`: one item a line, tab-separated,
# each ending with the charge element and number of the ERP line it holds ("-" where none):
#   plan-line ELEMENT COSTTYPE COSTOBJECT QUANTITY LINKSTATE NAME CE NUMBER   (a budget-line subtask or
#       assignment; ELEMENT is the code of the element it sits under; NAME the task's, "TASK / RESOURCE"
#       for an assignment; QUANTITY the text with the blanks around it dropped: a quantity written back
#       as " 420" is the same as a typed "420")
#   plan-task CODE PARENTCODE NAME TYPE START FINISH - -                      (a charge-element task)
#   awk -f plan-state.awk plan.txt
function quoted(text) {
    if (!match(text, /"[^"]*"/)) return ""
    return substr(text, RSTART + 1, RLENGTH - 2)
}
function trimmed(text) {
    gsub(/^ +| +$/, "", text)
    return text
}
function held(key, n, p) {
    n = split(key, p, "_")
    return n >= 3 ? p[1] "\t" p[n] : "-\t-"
}
function flush(   l, element) {
    if (kind == "task") {
        code[id] = f["Text1"]
        tname[id] = name
        element = ""
        for (l = level - 1; l >= 1 && element == ""; l--) element = codeAt[l]
        codeAt[level] = f["Text1"]
        for (l = level + 1; l in codeAt; l++) delete codeAt[l]
        if (f["Text1"] != "")
            print "plan-task", f["Text1"], element, name, f["Text10"], f["Start"], f["Finish"], "-", "-"
        if (f["Text2"] != "")
            print "plan-line", element, f["Text2"], f["Text3"], trimmed(f["Text6"]), f["Text8"], name, held(f["Text20"])
    }
    if (kind == "assignment" && f["Text2"] != "")
        print "plan-line", code[task], f["Text2"], f["Text3"], trimmed(f["Text6"]), f["Text8"], tname[task] " / " resource,
            held(f["Text20"])
    kind = ""
    split("", f)
}
BEGIN { OFS = "\t" }
/^[a-z]/ { flush(); section = $1; next }
section == "tasks" && /^  [0-9]+ uid [0-9]+ level [0-9]+ / { flush(); kind = "task"; id = $1; level = $5; name = quoted($0); next }
section == "assignments" && /^  uid [0-9]+ task [0-9]+ / {
    flush(); kind = "assignment"; task = $4
    line = $0; sub(/.* resource [0-9]+ /, "", line); resource = quoted(line); next
}
/^    (Text[0-9]+|Start|Finish) / { v = $0; sub(/^    [A-Za-z0-9]+ /, "", v); f[$1] = (v ~ /^"/ ? quoted(v) : v) }
END { flush() }
