#!/bin/sh
# Instructions per output byte under callgrind, for every codec on every
# content: counts that do not depend on the machine's load. Only the decode
# itself (kelmira_measured_decode) is counted, not the making of the inputs.
# Run bench/decode/run.sh first: it makes the data folder.
#
# usage: bench/decode/callgrind.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/speed}
data=$build/bench-data
bench=$build/bench/decode/decode_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "Instructions per output byte (valgrind --tool=callgrind)"
echo
echo "| content | ours | ours, plain form | ours, decode only | zlib inflate | libdeflate | ours / zlib | ours / libdeflate |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for content in corpus text audio; do
    row="| $content"
    for codec in ours ours-plain ours-decode zlib libdeflate; do
        file=$out/$codec-$content.out
        bytes=$(valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
                    --toggle-collect=kelmira_measured_decode "$bench" --data "$data" --once "$codec" "$content" \
                    2>/dev/null | sed -n 's/^output bytes: //p')
        ir=$(sed -n 's/^totals: *//p; s/^summary: *//p' "$file" | head -n 1 | cut -d' ' -f1)
        value=$(awk -v ir="$ir" -v b="$bytes" 'BEGIN { printf "%.2f", ir / b }')
        eval "ipb_$(echo "$codec" | tr - _)=$value"
        row="$row | $value"
    done
    row="$row | $(awk -v a="$ipb_ours" -v b="$ipb_zlib" 'BEGIN { printf "%.2f", b / a }')"
    row="$row | $(awk -v a="$ipb_ours" -v b="$ipb_libdeflate" 'BEGIN { printf "%.2f", b / a }') |"
    echo "$row"
done
echo
echo "Ratios: the other decoder's instructions over ours (above 1: ours needs fewer)."
