# Sourced by the end-to-end scripts with their arguments (KOVA_SETUP KOVA_ERP TOLVANE WINPROJ SOURCE_DIR
# [--update]): a temporary machine folder laid out by kova-setup, the demo ERP as its default backend and
# the integration installed into the global template; the script goes on inside that folder, which is
# removed when it ends.
set -euo pipefail
setup=$(realpath "$1") erp=$(realpath "$2") tolvane=$(realpath "$3") winproj=$(realpath "$4")
source=$(realpath "$5") update=${6:-}
expected="$source/tools/winproj/testdata"
KOVA_HOME=$(mktemp -d)
export KOVA_HOME
trap 'rm -rf "$KOVA_HOME"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# grep -q for the end of a pipe: grep -q leaves at the first match, and the writer, cut off by the closed
# pipe, then fails the whole pipe under pipefail. This reads to the end.
holds() { grep "$@" >/dev/null; }
# The box a plan opened with the journal of a run that was cut off shows once that run is finished, and
# a script for a command on such a plan: that box first, then the script FILE.
finished_at_open='box OK contains "has been finished now that the plan is open"'
# A cut connect the plan was never saved with is finished as far as it can be, and its journal stays.
connect_waits_at_open='box OK contains "and the plan was never saved connected"'
after_cut() { # FILE [BOX]: prints the path of the script made
    local made
    made=$(mktemp -p "$KOVA_HOME" after-cut-XXXXXX.script)
    { echo "${2:-$finished_at_open}"; cat "$1"; } >"$made"
    echo "$made"
}
# The registry of a machine folder names its programs' folders by absolute path (the App Paths of the
# planning program and of the integration: where the language is told from the installed global template,
# where the standard charge elements, their log and the update file are kept). A copy's registry is
# pointed at the copy: runs in copies at the same time never read or write one another's (nor the first
# folder's) files there. Registry strings are stored as hexadecimal bytes.
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
copy_home() { # FROM TO: a machine folder copied, the program files shared by hard links
    mkdir -p "$2"
    tar -C "$1" --exclude='*.exe' -cf - . | tar -C "$2" -xf -
    (cd "$1" && find . -name '*.exe') | while read -r f; do ln "$1/$f" "$2/$f"; done
    local from to
    from=$(hex_of "$(cd "$1" && pwd -P)") to=$(hex_of "$(cd "$2" && pwd -P)")
    [ ! -e "$2/registry.json" ] || sed -i "s/${from}2f/${to}2f/g; s/${from}00/${to}00/g" "$2/registry.json"
}

"$setup" >/dev/null
"$erp" create DEMO --seed "$source/testdata/demo-erp.json" --default >/dev/null
printf 'click cmdContinue\nOK\n' | "$tolvane" >/dev/null || fail "tolvane could not install the integration"

cd "$KOVA_HOME"
