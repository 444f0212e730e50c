#!/usr/bin/env bash
# A disk that runs full while kova-setup lays out a machine folder: the machine folder is a small
# file system of its own (tmpfs, mounted in a private mount namespace, so that nothing of it outlives
# the test), sized so that the disk runs full at each of the steps that write. The program files are
# symbolic links there (a hard link cannot leave the build's file system), but for a WinProj.exe of
# another version than the build's, a copy. kova-setup says
# which file it could not write and that the disk is full, and says the folder is not laid out; the
# planning program's host and the integration's installer refuse the half-laid-out folder, naming
# kova-setup; kova-setup run again on a disk with room finishes it, and then the host takes it.
# Needs the right to mount (root); without it the test is skipped (exit 77).
# Usage: full_disk.sh KOVA_SETUP TOLVANE WINPROJ
set -uo pipefail
setup=$1 tolvane=$2 winproj=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

if ! unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '$work'" 2>/dev/null; then
    echo "skipped: no file system can be mounted here"
    exit 77
fi

# size of the disk (in pages of 4 KB) : the file kova-setup cannot write : its options
# (a disk "filled" has no room left at all before kova-setup starts)
cases=(
    "filled:kova-setup.unfinished:"
    "8k:registry.json:"
    "12k:GLOBAL.MPT:"
    "20k:KovaProject.mpp:"
    "64k:WinProj.exe:--version 12.0.0.0"
)
for case in "${cases[@]}"; do
    size=${case%%:*} rest=${case#*:}
    file=${rest%%:*} options=${rest#*:}
    out="$work/out-$file"
    mkdir -p "$out"
    # Everything that needs the small disk runs inside the namespace that has it mounted.
    unshare -m bash -c '
        disk=$1 size=$2 out=$3 setup=$4 tolvane=$5 winproj=$6 options=$7
        home=$disk/home
        if [ "$size" = filled ]; then
            mkdir -p "$disk" && mount -t tmpfs -o size=64k tmpfs "$disk" || exit 90
            mkdir -p "$home" && cat /dev/zero >"$disk/filler" 2>/dev/null
        else
            mkdir -p "$disk" && mount -t tmpfs -o size="$size" tmpfs "$disk" || exit 90
        fi
        "$setup" --home "$home" $options >"$out/setup.out" 2>"$out/setup.err"; echo $? >"$out/setup.code"
        ls -A "$home" >"$out/home.list" 2>/dev/null
        "$winproj" --home "$home" --dump >"$out/winproj.out" 2>"$out/winproj.err"; echo $? >"$out/winproj.code"
        printf "click cmdContinue\nOK\n" | KOVA_HOME=$home "$tolvane" >"$out/tolvane.out" 2>"$out/tolvane.err"
        echo $? >"$out/tolvane.code"
        # Room again: the same folder is laid out to its end, and taken.
        mount -o remount,size=2g "$disk" || exit 91
        "$setup" --home "$home" $options >"$out/again.out" 2>"$out/again.err"; echo $? >"$out/again.code"
        "$winproj" --home "$home" --dump >"$out/after.out" 2>"$out/after.err"; echo $? >"$out/after.code"
        for program in msproject/WinProj.exe kova/Grantry.exe kova/Tolvane.exe kova/Dremica.exe; do
            echo "$program $(stat -c %F "$home/$program")"
        done >"$out/programs"
        exit 0
    ' full_disk "$work/disk" "$size" "$out" "$setup" "$tolvane" "$winproj" "$options" ||
        fail "$file: the small disk could not be made"
    home="$work/disk/home"
    [ "$(cat "$out/setup.code")" = 1 ] || fail "$file: kova-setup ended with $(cat "$out/setup.code") on a full disk"
    grep -q "$file.*No space left on device" "$out/setup.err" ||
        fail "$file: kova-setup did not say that the disk is full: $(cat "$out/setup.err")"
    grep -q "kova-setup: the machine folder $home is not laid out" "$out/setup.err" ||
        [ "$file" = kova-setup.unfinished ] || fail "$file: kova-setup did not say the folder is not laid out: $(cat "$out/setup.err")"
    [ "$(cat "$out/winproj.code")" = 2 ] || fail "$file: the host took the half-laid-out folder: $(cat "$out/winproj.err")"
    grep -q "is not a machine folder laid out by kova-setup.*lay it out with: kova-setup --home $home" "$out/winproj.err" ||
        fail "$file: the host did not name kova-setup: $(cat "$out/winproj.err")"
    [ "$(cat "$out/tolvane.code")" = 1 ] || fail "$file: tolvane took the half-laid-out folder"
    grep -q "kova-setup --home $home" "$out/tolvane.err" || fail "$file: tolvane did not name kova-setup: $(cat "$out/tolvane.err")"
    grep -q "installed succesfully" "$out/tolvane.out" && fail "$file: tolvane installed into the half-laid-out folder"
    [ "$(cat "$out/again.code")" = 0 ] || fail "$file: kova-setup with room again: $(cat "$out/again.err")"
    [ "$(cat "$out/after.code")" = 0 ] || fail "$file: the host refused the folder laid out to its end: $(cat "$out/after.err")"
    linked="kova/Grantry.exe symbolic link
kova/Tolvane.exe symbolic link
kova/Dremica.exe symbolic link"
    if [ "$file" = WinProj.exe ]; then
        expected="msproject/WinProj.exe regular file"$'\n'"$linked"
    else
        expected="msproject/WinProj.exe symbolic link"$'\n'"$linked"
    fi
    [ "$(cat "$out/programs")" = "$expected" ] || fail "$file: the program files are not as expected: $(cat "$out/programs")"
    echo "$file: $(grep -m1 'No space' "$out/setup.err")"
done
echo "full disk passed"
