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

echo "==> kelpack l (native)"
"$kelpack" l "$archive"
echo "==> kelpack t (native)"
"$kelpack" t "$archive"

prefix="$out/wineprefix"
export KELMIRA_WINEPREFIX="$prefix"
trap 'scripts/wine-prefix.sh kill "$prefix"' EXIT
echo "==> wine prefix"
scripts/wine-prefix.sh create "$prefix"
echo "==> kelpack.exe l (windows, under wine)"
(cd "$out" && "$root/scripts/wine-run.sh" "$kelpack_exe" l sample.rar)

echo "run.sh: done"
