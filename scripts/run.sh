#!/bin/bash
# The main job: installs what is missing, builds both builds, makes the sample
# archive and shows it through kelpack, natively and as kelpack.exe under wine.
#
# KELMIRA_JOBS sets the parallel build jobs (default 2). Output lands in
# build/run/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KELMIRA_JOBS:-2}
: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
export HOME

scripts/bootstrap.sh

for preset in native windows; do
    echo "==> $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

# Finds one built program of a build by its file name.
built() {
    local found
    found=$(find "build/$1" -path "build/$1/CMakeFiles" -prune -o -type f -name "$2" -perm -u+x -print | head -n 1)
    if [ -z "$found" ]; then
        echo "run.sh: the $1 build has no program $2" >&2
        return 1
    fi
    echo "$root/$found"
}

kelpack=$(built native kelpack)
kelpack_exe=$(built windows kelpack.exe)
make_sample=$(built native make_sample_archive)

out="$root/build/run"
mkdir -p "$out"
archive="$out/sample.rar"
rm -f "$archive"

echo "==> make_sample_archive $archive"
"$make_sample" "$archive"

cd "$out"
echo "==> kelpack l (native)"
"$kelpack" l sample.rar | tee listing.native.txt
echo "==> kelpack t (native)"
"$kelpack" t sample.rar

prefix="$out/wineprefix"
export KELMIRA_WINEPREFIX="$prefix"
trap '"$root/scripts/wine-prefix.sh" kill "$prefix"' EXIT
echo "==> wine prefix"
"$root/scripts/wine-prefix.sh" create "$prefix"
echo "==> kelpack.exe l (windows, under wine)"
"$root/scripts/wine-run.sh" "$kelpack_exe" l sample.rar | tr -d '\r' | tee listing.windows.txt

# Both builds read the same archive: their listings must agree line for line.
if ! diff -u listing.native.txt listing.windows.txt; then
    echo "run.sh: kelpack and kelpack.exe list sample.rar differently" >&2
    exit 1
fi

echo "run.sh: done"
