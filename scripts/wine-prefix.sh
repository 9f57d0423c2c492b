#!/bin/sh
# Makes or ends the wine prefix that one test run uses, and the virtual X
# server that its windows are drawn on.
#
#   wine-prefix.sh create DIR   remove DIR, start an Xvfb on a free display,
#                               boot a fresh prefix in DIR, turn off the crash
#                               dialog so a crash ends a test, and leave its
#                               wineserver running
#   wine-prefix.sh kill DIR     stop the wineserver of that prefix and its Xvfb
#                               (only those two)
#
# The display is written to DIR/xvfb.display ("NUMBER"); scripts/wine-run.sh
# runs every program of that prefix on it.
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

# Stops the Xvfb that "create" started for this prefix, checking that the pid
# still belongs to an Xvfb.
stop_xvfb() {
    pid=$(cat "$prefix/xvfb.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$prefix/xvfb.pid" "$prefix/xvfb.display"
}

start_xvfb() {
    fifo="$prefix/xvfb.ready"
    mkfifo "$fifo"
    # Its own session and no tie to our output, so that it outlives this
    # script and CTest does not wait for it.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$fifo" </dev/null >"$prefix/xvfb.log" 2>&1 &
    echo $! > "$prefix/xvfb.pid"
    display=$(timeout 30 head -n 1 "$fifo" || true)
    rm -f "$fifo"
    if [ -z "$display" ]; then
        echo "wine-prefix: Xvfb did not start (see $prefix/xvfb.log)" >&2
        stop_xvfb
        exit 1
    fi
    echo "$display" > "$prefix/xvfb.display"
    export DISPLAY=":$display"
}

case "$action" in
create)
    if [ -d "$prefix" ]; then
        # A server left running from an earlier run would keep the old state.
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        stop_xvfb
        rm -rf "$prefix"
    fi
    mkdir -p "$prefix"
    start_xvfb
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
    # The server of a prefix exits a few seconds after its last program, and
    # a program that starts just then loses its connection to the exiting
    # server ("wine client error:0: recvmsg: Connection reset by peer"), which
    # fails whichever test it was. So the server of this prefix stays until
    # "kill". The services it starts with the first program stay with it, and
    # they keep the output of the program that started them open: start them
    # here, on /dev/null, not in a test whose output CTest waits for.
    setsid wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    echo "wine-prefix: fresh prefix at $prefix, display $DISPLAY"
    ;;
kill)
    if [ -d "$prefix" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        stop_xvfb
    fi
    ;;
*)
    usage
    ;;
esac
