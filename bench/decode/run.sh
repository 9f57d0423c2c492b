#!/bin/sh
# Makes the benchmark data (the product corpus by bench/compression/make_corpus.py,
# the archives by the writer at -m5, cached) and runs both benchmarks; each
# prints its table at the end.
#
# usage: bench/decode/run.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
#   BUILD_DIR          a native Release build (default build/speed)
#   WINDOWS_BUILD_DIR  a windows build whose programs go into the corpus
#                      (default build/speed-win; skipped when missing)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/speed}
winbuild=${2:-$root/build/speed-win}
data=$build/bench-data
mkdir -p "$data"
if [ ! -d "$data/corpus" ]; then
    if [ -d "$winbuild" ]; then
        python3 "$root/bench/compression/make_corpus.py" "$data/corpus" --windows-build "$winbuild"
    else
        python3 "$root/bench/compression/make_corpus.py" "$data/corpus"
    fi
fi
# Repetitions interleaved at random, medians reported: the machine is shared.
"$build/bench/decode/decode_bench" --data "$data" --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 \
    --benchmark_report_aggregates_only=true
"$build/bench/decode/install_bench" --data "$data" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
