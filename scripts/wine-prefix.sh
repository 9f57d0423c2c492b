#!/bin/sh
# Makes or ends the wine prefix that one test run uses.
#
#   wine-prefix.sh create DIR   remove DIR, boot a fresh prefix there, turn off
#                               the crash dialog so a crash ends a test
#   wine-prefix.sh kill DIR     stop the wineserver of that prefix (only that one)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"

usage() { echo "usage: $0 create|kill DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
case "$2" in
    /*) prefix=$2 ;;
    *) prefix=$(pwd)/$2 ;;
esac
export WINEPREFIX="$prefix"

case "$action" in
create)
    if [ -d "$prefix" ]; then
        # A server left running from an earlier run would keep the old state.
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        rm -rf "$prefix"
    fi
    mkdir -p "$(dirname "$prefix")"
    wineboot -u >/dev/null 2>&1
    wineserver -w
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    # Wine links the user's Desktop, Documents and the like to the host's
    # home folder; shortcuts and files that tests make there must stay inside
    # the prefix instead.
    for link in "$prefix"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm -f "$link"
            mkdir -p "$link"
        fi
    done
    # Check what was asked for instead of trusting the exit codes of wine.
    if [ ! -f "$prefix/system.reg" ] || [ ! -d "$prefix/drive_c/windows/system32" ]; then
        echo "wine-prefix: booting $prefix left no Windows directory" >&2
        exit 1
    fi
    if ! grep -q '^"ShowCrashDialog"=dword:00000000' "$prefix/user.reg"; then
        echo "wine-prefix: ShowCrashDialog=0 is not in $prefix/user.reg" >&2
        exit 1
    fi
    echo "wine-prefix: fresh prefix at $prefix"
    ;;
kill)
    if [ -d "$prefix" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    ;;
*)
    usage
    ;;
esac
