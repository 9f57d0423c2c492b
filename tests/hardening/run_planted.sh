#!/bin/sh
# One DLL-planting scenario: copies PROGRAM into a folder of its own (the
# "download folder"), puts the tracing DLL beside it under each of NAMES,
# tells wine to prefer a native DLL of those names over its own, starts
# PROGRAM there through probe.exe and checks that no planted DLL was loaded:
# a loaded one leaves planted-<name>.dll.trace beside itself.
#
#   run_planted.sh --probe PROBE.exe --planted PLANTED.dll --work DIR
#                  --program PROGRAM.exe --names "NAME..."
#                  --mode wizard|uninstall
#
#   wizard     PROGRAM shows a window; it is closed once it is up (setup.exe
#              on its first page)
#   uninstall  PROGRAM is run as "PROGRAM /S" beside an Uninstall.ini that
#              lists only the folder itself; it must end with exit code 0 and
#              its self-removal must take Uninstall.exe away
#
# The scenario runs in the test run's prefix ($KELMIRA_WINEPREFIX) on its X
# server; it is not run through wine-run.sh because that fixes
# WINEDLLOVERRIDES, and the overrides are the point here.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/wine-env.sh"

probe= planted= work= program= names= mode=
while [ $# -gt 0 ]; do
    case "$1" in
        --probe) probe=$2 ;;
        --planted) planted=$2 ;;
        --work) work=$2 ;;
        --program) program=$2 ;;
        --names) names=$2 ;;
        --mode) mode=$2 ;;
        *) echo "run_planted: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$probe" ] || [ -z "$planted" ] || [ -z "$work" ] || [ -z "$program" ] ||
   [ -z "$names" ] || [ -z "$mode" ]; then
    echo "run_planted: --probe, --planted, --work, --program, --names and --mode are required" >&2
    exit 2
fi
prefix=${KELMIRA_WINEPREFIX:-}
if [ -z "$prefix" ] || [ ! -f "$prefix/system.reg" ]; then
    echo "run_planted: no wine prefix (KELMIRA_WINEPREFIX=$prefix)" >&2
    exit 2
fi
export WINEPREFIX="$prefix"
if [ -f "$prefix/xvfb.display" ]; then
    DISPLAY=":$(cat "$prefix/xvfb.display")"
    export DISPLAY
fi

rm -rf "$work"
app="$work/download"
mkdir -p "$app"
exe=$(basename "$program")
cp "$program" "$app/$exe"
overrides=
for name in $names; do
    cp "$planted" "$app/$name.dll"
    overrides="$overrides$name=n,b;"
done
WINEDLLOVERRIDES="$overrides$WINEDLLOVERRIDES"
export WINEDLLOVERRIDES

app_windows=$(winepath -w "$app" 2>/dev/null)
case "$app_windows" in
    ?:\\*) ;;
    *) echo "run_planted: winepath gave \"$app_windows\" for $app" >&2; exit 2 ;;
esac
app_windows=${app_windows%\\}

status=0
case "$mode" in
wizard)
    wine "$probe" --close-window 60 "$app_windows\\$exe" >"$work/probe.log" 2>"$work/wine.log" ||
        status=$?
    ;;
uninstall)
    printf '[Dirs]\r\ncount=1\r\n1=%s\\\r\n' "$app_windows" >"$app/Uninstall.ini"
    wine "$probe" --wait-exit 60 "$app_windows\\$exe" /S >"$work/probe.log" 2>"$work/wine.log" ||
        status=$?
    ;;
*)
    echo "run_planted: unknown mode $mode" >&2
    exit 2
    ;;
esac
cat "$work/probe.log"

failed=0
for trace in "$app"/planted-*.trace; do
    [ -e "$trace" ] || continue
    echo "FAIL: $(basename "$trace"): a DLL planted beside $exe was loaded:" >&2
    sed 's/^/    /' "$trace" >&2
    failed=1
done
if [ "$status" -ne 0 ]; then
    echo "FAIL: $exe did not run through (probe exit code $status); the end of wine's output:" >&2
    tail -n 20 "$work/wine.log" | cut -c1-200 >&2
    failed=1
fi
if [ "$mode" = uninstall ] && [ "$status" -eq 0 ]; then
    # The helper deletes Uninstall.exe after the uninstaller has ended.
    tries=0
    while [ -e "$app/$exe" ] && [ $tries -lt 100 ]; do
        sleep 0.2
        tries=$((tries + 1))
    done
    if [ -e "$app/$exe" ]; then
        echo "FAIL: $exe did not remove itself" >&2
        failed=1
    fi
fi
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "PASS: $exe ran in $app beside planted $(echo $names | sed 's/\([^ ]*\)/\1.dll/g'); none was loaded"
