#!/bin/sh
# Makes the benchmark data (the product corpus by bench/compression/make_corpus.py,
# the archives by the writer at -m5, cached) and runs the benchmarks; each
# prints its table at the end:
#   decode_bench        native: ours, zlib and libdeflate
#   install_bench       native: the one-pass walk, extraction by name, the floor
#   win32_decode_bench  the 32-bit core beside 32-bit zlib in one process under
#                       wine (built in WINDOWS_BUILD_DIR with KELMIRA_WIN32_BENCH;
#                       needs zlib for mingw, Debian's libz-mingw-w64-dev, which
#                       this script installs when it is missing and it may)
#
# usage: bench/decode/run.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
#   BUILD_DIR          a native Release build (default build/speed)
#   WINDOWS_BUILD_DIR  a windows Release build (default build/speed-win): its
#                      programs go into the corpus, and the 32-bit benchmark is
#                      built there; both are skipped when it is missing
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

if [ ! -f "$winbuild/CMakeCache.txt" ]; then
    echo "32-bit benchmark skipped: no windows build at $winbuild"
    exit 0
fi
winbuild=$(cd "$winbuild" && pwd)  # wine takes only absolute prefixes
if ! dpkg-query -W -f='${Status}\n' libz-mingw-w64-dev 2>/dev/null | grep -q "install ok installed"; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "installing libz-mingw-w64-dev (zlib for the 32-bit benchmark)"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
        libz-mingw-w64-dev
fi
cmake -S "$root" -B "$winbuild" -DKELMIRA_WIN32_BENCH=ON >/dev/null
cmake --build "$winbuild" --target win32_decode_bench -j 3
bench=$winbuild/bench/decode/win32/win32_decode_bench.exe
# A fresh prefix each run, ended with it: its wineserver stays until then.
prefix=$winbuild/bench-wineprefix
trap '"$root/scripts/wine-prefix.sh" kill "$prefix"' EXIT
"$root/scripts/wine-prefix.sh" create "$prefix" >/dev/null
KELMIRA_WINEPREFIX=$prefix "$root/scripts/wine-run.sh" "$bench" "$data" 7
