#!/bin/sh
# kelpack.exe under wine, on an archive that the native kelpack made on this
# Linux machine: it refuses the entry names that Windows reads as devices
# (aux.c, Con.h, com1.txt) and extracts the rest; it reads the archive from
# standard input, in binary; it extracts the entries a NAME selects.
#
#   kelpack_exe_cli.sh HOST_KELPACK KELPACK_EXE WINE_RUN WORK_DIR
set -eu

host_kelpack=$1 kelpack_exe=$2 wine_run=$3 work=$4
rm -rf "$work"
mkdir -p "$work/tree/include"
cd "$work"
printf 'int main(void) { return 0; }\n' > tree/aux.c
printf '#pragma once\n' > tree/include/Con.h
printf 'serial\n' > tree/com1.txt
printf 'plain\n' > tree/plain.txt
"$host_kelpack" a -m0 names.rar tree > /dev/null

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$wine_run" "$kelpack_exe" t names.rar > t.out 2> t.err || fail "t: exit $? $(cat t.err)"

status=0
"$wine_run" "$kelpack_exe" x names.rar out > x.out 2> x.err || status=$?
[ "$status" -eq 1 ] || fail "x: exit $status, expected 1: $(cat x.err)"
for name in aux.c 'include\Con.h' com1.txt; do
    grep -F "names.rar: $name: refused" x.err > /dev/null || fail "x did not refuse $name: $(cat x.err)"
done
grep -F "Windows reads as another name" x.err > /dev/null || fail "x gave no reason: $(cat x.err)"
[ "$(cat out/plain.txt)" = plain ] || fail "plain.txt was not extracted"
for name in aux.c include/Con.h com1.txt; do
    [ ! -e "out/$name" ] || fail "out/$name was written"
done

"$wine_run" "$kelpack_exe" t - < names.rar > stdin.out 2> stdin.err ||
    fail "t -: exit $? $(cat stdin.err)"
grep -F "(standard input): all 4 files OK" stdin.out > /dev/null ||
    fail "t - said: $(cat stdin.out) $(cat stdin.err)"

"$wine_run" "$kelpack_exe" x names.rar some 'P*.TXT' > some.out 2> some.err ||
    fail "x with a NAME: exit $? $(cat some.err)"
[ "$(ls some)" = plain.txt ] || fail "x with a NAME wrote: $(ls -R some)"

echo "kelpack.exe refused aux.c, Con.h and com1.txt, extracted plain.txt, read standard input"
