#!/bin/bash
# kelpack.exe with names outside ASCII, under wine: an archive's names are
# bytes in the code page -cp chose (1251 unless told), whatever the ANSI code
# page of the machine; they come back as the same names on extraction, a
# name the page cannot hold is skipped with a warning, and a path argument
# in Cyrillic is found under a Russian locale as under an English one.
#
#   names_under_wine.sh KELPACK.exe WORKDIR
set -u

kelpack=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# kp LANG ARGS...: runs kelpack.exe in the work folder under that locale;
# its status in $status, its output in $output.
kp() {
    local lang=$1
    shift
    output=$(cd "$work" && LANG=$lang LC_ALL=$lang "$run" "$kelpack" "$@" 2>&1)
    status=$?
}

# has_bytes FILE HEX: the file holds these bytes somewhere.
has_bytes() {
    od -An -v -tx1 "$1" | tr -d ' \n' | grep -q "$2"
}

cyrillic_folder=$'\xd0\x9a\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbc\xd0\xb8\xd1\x80\xd0\xb0'  # Кельмира
cyrillic_file=$'\xd0\x9d\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb8.ini'  # Настройки.ini
latin_file=$'caf\xc3\xa9.txt'  # café.txt

rm -rf "$work"
mkdir -p "$work/tree/$cyrillic_folder"
echo "settings" >"$work/tree/$cyrillic_folder/$cyrillic_file"
echo "coffee" >"$work/tree/$latin_file"
echo "plain" >"$work/tree/plain.txt"

for lang in en_US.UTF-8 ru_RU.UTF-8; do
    # The default page: Cyrillic names stored as cp1251 bytes, é refused.
    kp "$lang" a -m1 "default-$lang.rar" "tree/$cyrillic_folder" tree/plain.txt "tree/$latin_file"
    [ "$status" -eq 1 ] || fail "$lang: a with an unrepresentable name ended $status: $output"
    echo "$output" | grep -q "$latin_file" || fail "$lang: the warning does not name $latin_file: $output"
    has_bytes "$work/default-$lang.rar" "cde0f1f2f0eee9eae82e696e69" ||
        fail "$lang: Настройки.ini is not stored in cp1251"
    kp "$lang" l "default-$lang.rar"
    echo "$output" | grep -q "$cyrillic_file" || fail "$lang: l does not show $cyrillic_file: $output"
    kp "$lang" x "default-$lang.rar" "out-$lang"
    [ "$status" -eq 0 ] || fail "$lang: x ended $status: $output"
    cmp -s "$work/out-$lang/$cyrillic_file" "$work/tree/$cyrillic_folder/$cyrillic_file" ||
        fail "$lang: $cyrillic_file did not come back"
    [ -e "$work/out-$lang/$latin_file" ] && fail "$lang: $latin_file was stored all the same"

    # A Latin page keeps café.txt as one byte per letter, and gives it back.
    kp "$lang" a -cp1252 -m1 "latin-$lang.rar" "tree/$latin_file" tree/plain.txt
    [ "$status" -eq 0 ] || fail "$lang: a -cp1252 ended $status: $output"
    has_bytes "$work/latin-$lang.rar" "636166e92e747874" || fail "$lang: café.txt is not stored in cp1252"
    kp "$lang" x -cp1252 "latin-$lang.rar" "latin-out-$lang"
    cmp -s "$work/latin-out-$lang/$latin_file" "$work/tree/$latin_file" ||
        fail "$lang: $latin_file did not come back: $output"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "names under wine: all checks passed"
