#!/bin/bash
# The whole test run: installs what is missing, configures and builds the
# native and the windows build, and runs the tests of each (the windows ones
# under wine, in a prefix that the run makes fresh). Exits non-zero when any
# step fails; prints a short summary at the end.
#
#   scripts/test.sh             both builds
#   scripts/test.sh native      one of them (native or windows)
#
# KELMIRA_JOBS sets the parallel build and test jobs (default 2). With the
# native build the run ends with a short fuzz run (fuzz/run_fuzzers.sh: the
# clang build, then every fuzz target at once for KELMIRA_FUZZ_SECONDS,
# default 30; 0 leaves it out): about a minute on top of the
# rest, and it catches a crash or leak that a change brings in before a
# long run would.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=${KELMIRA_JOBS:-2}
presets=${*:-native windows}
: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
export HOME

summary=()
failed=0
started=$(date +%s)

# step LABEL COMMAND...: runs one step, notes its outcome and time.
step() {
    local label=$1; shift
    local t0 rc
    t0=$(date +%s)
    echo "==> $label: $*"
    "$@"
    rc=$?
    local took=$(( $(date +%s) - t0 ))
    if [ $rc -eq 0 ]; then
        summary+=("  ok      $label (${took}s)")
    else
        summary+=("  FAILED  $label (exit $rc, ${took}s)")
        failed=1
    fi
    return $rc
}

step "bootstrap" scripts/bootstrap.sh || { printf '%s\n' "${summary[@]}"; exit 1; }

for preset in $presets; do
    case "$preset" in
        native|windows) ;;
        *) echo "test.sh: unknown build '$preset' (native or windows)" >&2; exit 2 ;;
    esac
    step "$preset: configure" cmake --preset "$preset" || continue
    step "$preset: build" cmake --build --preset "$preset" -j "$jobs" || continue
    log="build/$preset/ctest.log"
    step "$preset: tests" bash -c 'set -o pipefail; ctest --preset "$1" -j "$2" 2>&1 | tee "$3"' \
        _ "$preset" "$jobs" "$log"
    if grep -q '^The following tests FAILED' "$log"; then
        summary+=("$(sed -n '/^The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*/            /')")
        # A windows test is a whole GoogleTest program: name its failed cases.
        if [ "$preset" = windows ]; then
            cases=$(tr -d '\r' < "$log" | sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\)$/              case \1/p' | sort -u)
            [ -n "$cases" ] && summary+=("$cases")
        fi
    fi
done

fuzz_seconds=${KELMIRA_FUZZ_SECONDS:-30}
if [[ " $presets " == *" native "* ]] && [ "$fuzz_seconds" -gt 0 ]; then
    step "fuzz: every target for ${fuzz_seconds}s" env KELMIRA_JOBS="$jobs" \
        fuzz/run_fuzzers.sh "$fuzz_seconds"
fi

echo
echo "==> summary ($(( $(date +%s) - started ))s)"
printf '%s\n' "${summary[@]}"
if [ $failed -ne 0 ]; then
    echo "test.sh: FAILED"
    exit 1
fi
echo "test.sh: all passed"
