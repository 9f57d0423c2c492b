#!/bin/bash
# Line coverage of the archive reader, the decoder and the format layer
# (src/archive, src/unpack, src/format) by the fuzz corpora: builds the
# replay programs of the fuzz targets with clang's source-based coverage
# (-fprofile-instr-generate -fcoverage-mapping) in build/coverage, replays
# every corpus (the seeds in fuzz/corpus, the findings in fuzz/findings and
# the corpus grown by fuzz/run_fuzzers.sh in build/fuzz/corpus, when there is
# one; the forms target replays the unpack target's corpora as well, whose
# inputs it reads the same way) and prints the report per file with the
# total. The lines that no input reaches are listed in
# build/coverage/uncovered.txt.
#
#   fuzz/coverage.sh [CORPUS_ROOT...]
#
# Extra CORPUS_ROOTs hold <target>/ directories too. Needs clang,
# llvm-profdata and llvm-cov (14 or later; a -14 suffix is found as well).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tool() {
    if command -v "$1" >/dev/null; then echo "$1"; elif command -v "$1-14" >/dev/null; then echo "$1-14"; else
        echo "coverage: $1 not found" >&2
        exit 2
    fi
}
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)

. fuzz/targets.sh
targets=$fuzz_targets

# The corpus directories a target replays, below one corpus root: its own,
# and for the forms target the unpack target's too, whose inputs it reads
# the same way.
corpus_names() {
    if [ "$1" = forms ]; then echo "forms unpack"; else echo "$1"; fi
}
build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
replays=""
for t in $targets; do replays="$replays fuzz_replay_$t"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-3}" --target $replays >/dev/null

rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=()
for t in $targets; do
    dirs=()
    for name in $(corpus_names "$t"); do
        for base in fuzz/corpus fuzz/findings build/fuzz/corpus "$@"; do
            [ -d "$base/$name" ] && dirs+=("$base/$name")
        done
    done
    LLVM_PROFILE_FILE="$build/profiles/$t-%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
        "$build/fuzz/fuzz_replay_$t" "${dirs[@]}" 2>/dev/null | tail -1 | sed "s/^/$t: /"
    objects+=(-object "$build/fuzz/fuzz_replay_$t")
done

"$profdata" merge -sparse "$build"/profiles/*.profraw -o "$build/merged.profdata"
sources=("$root/src/archive" "$root/src/unpack" "$root/src/format")
"$cov" report "${objects[@]:1}" -instr-profile="$build/merged.profdata" "${sources[@]}" |
    sed "s|$root/||"

# The lines that stay uncovered, file by file.
"$cov" export -format=lcov "${objects[@]:1}" -instr-profile="$build/merged.profdata" \
    "${sources[@]}" |
    awk -v root="$root/" '
        /^SF:/ { file = substr($0, 4); sub(root, "", file) }
        /^DA:/ { split(substr($0, 4), f, ","); if (f[2] == 0) missed[file] = missed[file] " " f[1] }
        END { for (file in missed) print file ":" missed[file] }' |
    sort >"$build/uncovered.txt"
echo "uncovered lines: $build/uncovered.txt"
