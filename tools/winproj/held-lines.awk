# The budget lines a plan holds, as `winproj --dump` shows it: one row per linked budget-line subtask or
# assignment with the code of the charge element it sits under (a subtask: its nearest ancestor with a
# code; an assignment: its task's), its key, cost type and cost object, and its task's name (an
# assignment's: "TASK / RESOURCE"):
#   ELEMENT KEY COSTTYPE COSTOBJECT NAME
#   awk -f held-lines.awk plan.txt
# With -v parents=1 a subtask's name is "PARENT > NAME", PARENT the name of the task above it.
function quoted(text) {
    if (!match(text, /"[^"]*"/)) return ""
    return substr(text, RSTART + 1, RLENGTH - 2)
}
function flush() {
    if (kind == "task") {
        code[id] = f["Text1"]
        tname[id] = name
        element = ""
        for (l = level - 1; l >= 1 && element == ""; l--) element = codeAt[l]
        codeAt[level] = f["Text1"]
        nameAt[level] = name
        for (l = level + 1; l in codeAt; l++) delete codeAt[l]
        if (f["Text2"] != "" && f["Text8"] == "3")
            print element, f["Text20"], f["Text2"], f["Text3"], (parents && level > 1 ? nameAt[level - 1] " > " : "") name
    }
    if (kind == "assignment" && f["Text8"] == "3") print code[task], f["Text20"], f["Text2"], f["Text3"], tname[task] " / " resource
    kind = ""
    split("", f)
}
/^[a-z]/ { flush(); section = $1; next }
section == "tasks" && /^  [0-9]+ uid [0-9]+ level [0-9]+ / { flush(); kind = "task"; id = $1; level = $5; name = quoted($0); next }
section == "assignments" && /^  uid [0-9]+ task [0-9]+ / {
    flush(); kind = "assignment"; task = $4
    line = $0; sub(/.* resource [0-9]+ /, "", line); resource = quoted(line); next
}
/^    Text[0-9]+ / { f[$1] = quoted($0) }
END { flush() }
