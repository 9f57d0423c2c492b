#!/bin/sh
# Packs the same inputs with two kelpack binaries, at every method, solid and
# not, with and without a password, and reports any archive that differs
# byte for byte. For changes that must not change what the writer writes.
#
#   bench/writer/compare_archives.sh BASE_KELPACK NEW_KELPACK INPUT_DIR...
#
# Exit status 0 when every pair is identical, 1 otherwise.
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 BASE_KELPACK NEW_KELPACK INPUT_DIR..." >&2
    exit 2
fi
base=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=0 differing=0
for input in "$@"; do
    for options in -m0 -m1 -m2 -m3 -m4 -m5 "-m1 -s-" "-m3 -s-" "-m5 -s-" "-m5 -psecret" "-m2 -s- -psecret"; do
        # The archive records each file's time; both runs read the same files.
        # shellcheck disable=SC2086
        "$base" a $options "$work/base.rar" "$input" >/dev/null
        # shellcheck disable=SC2086
        "$new" a $options "$work/new.rar" "$input" >/dev/null
        compared=$((compared + 1))
        if ! cmp -s "$work/base.rar" "$work/new.rar"; then
            echo "differs: $input with $options"
            differing=$((differing + 1))
        fi
        rm -f "$work/base.rar" "$work/new.rar"
    done
done
echo "$compared archives compared, $differing differ"
[ "$differing" -eq 0 ]
