#!/bin/bash
# The main job: installs what is missing, builds both builds, lists and tests
# the archive that setup.exe carries with kelpack (natively and as kelpack.exe
# under wine), and starts setup.exe under wine.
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
setup_exe=$(built windows setup.exe)
product_archive="$root/build/windows/payload.rar"

out="$root/build/run"
mkdir -p "$out"
cd "$out"

# The archive that setup.exe carries, packed from the sample product by the
# build: list and test it with both builds of kelpack.
echo "==> kelpack l (native): the archive inside setup.exe"
"$kelpack" l "$product_archive" | tee listing.native.txt
echo "==> kelpack t (native)"
"$kelpack" t "$product_archive"

prefix="$out/wineprefix"
export KELMIRA_WINEPREFIX="$prefix"
trap '"$root/scripts/wine-prefix.sh" kill "$prefix"' EXIT
echo "==> wine prefix"
"$root/scripts/wine-prefix.sh" create "$prefix"
echo "==> kelpack.exe l (windows, under wine)"
cp "$product_archive" product.rar
"$root/scripts/wine-run.sh" "$kelpack_exe" l product.rar | tr -d '\r' | tee listing.windows.txt

# Both builds read the same archive: their listings must agree line for line
# (apart from the file name in the heading).
if ! diff -u <(tail -n +2 listing.native.txt) <(tail -n +2 listing.windows.txt); then
    echo "run.sh: kelpack and kelpack.exe list the archive differently" >&2
    exit 1
fi

# Start setup.exe. On a desktop (DISPLAY set) the wizard appears there and
# the script waits until it is finished. Without one, setup.exe walks the
# default path on a virtual X server, driven like a person would drive it
# (the end-to-end scenario "english_defaults": every default, Run Kelmira
# ticked), and a picture of every page is saved.
echo "==> setup.exe"
if [ -n "${DISPLAY:-}" ] && [ -z "${KELMIRA_HEADLESS:-}" ]; then
    ( . "$root/scripts/wine-env.sh"; WINEPREFIX="$prefix" wine "$setup_exe" )
else
    cd "$root"
    ctest --preset windows -R '^e2e_(template_prefix|english_defaults)$' --output-on-failure
    echo "run.sh: the pages of the default installation: $root/build/windows/e2e-screenshots/english_defaults/"
fi

echo "run.sh: done"
