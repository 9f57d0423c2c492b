#!/bin/sh
# Runs a Windows program under wine: the CMAKE_CROSSCOMPILING_EMULATOR of the
# windows build, and the way to start its programs by hand.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#
# The prefix is $KELMIRA_WINEPREFIX; without it, the folder "wineprefix" in the
# build directory that holds PROGRAM (the one with CMakeCache.txt). The prefix
# must exist: the test run makes it fresh (fixture "wine_prefix"), and by hand
# `scripts/wine-prefix.sh create DIR` does; programs run on the prefix's Xvfb. This script never lets wine make one
# on the fly, so a test that forgot the fixture fails instead of booting its own.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
    exit 2
fi

prefix=${KELMIRA_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || dir=
    while [ -n "$dir" ] && [ "$dir" != "/" ]; do
        if [ -f "$dir/CMakeCache.txt" ]; then
            prefix="$dir/wineprefix"
            break
        fi
        dir=$(dirname "$dir")
    done
fi
if [ -z "$prefix" ]; then
    echo "wine-run: set KELMIRA_WINEPREFIX (no build directory above $1)" >&2
    exit 2
fi
if [ ! -f "$prefix/system.reg" ]; then
    echo "wine-run: no wine prefix at $prefix; make one with: $here/wine-prefix.sh create $prefix" >&2
    exit 2
fi
export WINEPREFIX="$prefix"
# Windows of the prefix go to its own virtual X server, never to the desktop
# of whoever runs the tests.
if [ -f "$prefix/xvfb.display" ]; then
    DISPLAY=":$(cat "$prefix/xvfb.display")"
    export DISPLAY
fi
exec wine "$@"
