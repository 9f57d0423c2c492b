#!/bin/bash
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs every fuzz
# target for the given time, JOBS processes per target (default 1), all at
# once. Then prints per target: executions (all, per second, per second and
# process), coverage (cov and ft from libFuzzer's final stats) and what was
# found (crashes, timeouts, leaks, out-of-memory). Findings are written to
# fuzz/findings/<target>/, where the ordinary test run replays them; the
# corpus grows in build/fuzz/corpus/.
#
#   fuzz/run_fuzzers.sh DURATION_SECONDS [JOBS]
#
# Exits 1 when anything was found. A process that stops on a finding is
# started again for the time that is left. Logs: build/fuzz/logs/. When the
# time is up, the grown corpora are merged down to the inputs that count
# (fuzz/minimize_corpus.sh), so that the next run does not first read and
# run tens of thousands of redundant ones.
# KELMIRA_JOBS sets the parallel jobs of the build (default 3).
set -u

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || { [ $# -ge 2 ] && ! [[ $2 =~ ^[1-9][0-9]*$ ]]; }; then
    echo "usage: $0 DURATION_SECONDS [JOBS]" >&2
    exit 2
fi
duration=$1
jobs=${2:-1}

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. fuzz/targets.sh
targets=$fuzz_targets

# The entropic schedule's energy scaled by each input's execution time
# (-entropic_scale_per_exec_time): a corpus input that decodes megabytes is
# mutated less often than one that takes a few microseconds, instead of as
# often. In the corpora of the decoding targets the slowest tenth of the
# inputs takes about half the time of a pass over them or more; with the
# scaling a minute runs two to three times the executions.
schedule="-entropic_scale_per_exec_time=1"
# The processes of a target share its corpus directory and read what the
# others added every 30 seconds instead of every second (libFuzzer's
# default): each reading looks at every file of a corpus of some 12,000
# inputs, which took a tenth of the time of extract and walk.
reload="-reload=30"

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "${KELMIRA_JOBS:-3}" >/dev/null || {
    cmake --build --preset fuzz -j "${KELMIRA_JOBS:-3}"
    exit 1
}

logs=build/fuzz/logs/$(date +%Y%m%d-%H%M%S)
mkdir -p "$logs"
marker="$logs/.started"
touch "$marker"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_worker TARGET N: one fuzzing process, restarted after a finding until
# the time is up.
run_worker() {
    local target=$1 n=$2
    local end=$(( $(date +%s) + duration ))
    local round=0
    mkdir -p "build/fuzz/corpus/$target" "fuzz/findings/$target"
    while :; do
        local left=$(( end - $(date +%s) ))
        [ "$left" -gt 0 ] || break
        round=$((round + 1))
        "build/fuzz/fuzz/fuzz_$target" -max_total_time="$left" -timeout=5 -rss_limit_mb=2048 \
            $schedule $reload -detect_leaks=1 -print_final_stats=1 -max_len="$(max_len "$target")" \
            -artifact_prefix="fuzz/findings/$target/" \
            "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
            > "$logs/$target.$n.$round.log" 2>&1
        [ "$round" -lt 50 ] || break
    done
}

echo "fuzzing ${targets// /, } for ${duration}s, $jobs process(es) each; logs in $logs"
for target in $targets; do
    for n in $(seq 1 "$jobs"); do
        run_worker "$target" "$n" &
    done
done
wait

found_any=0
printf '\n%-10s %12s %10s %10s %8s %8s %8s %9s %6s %5s\n' target executions "per second" "per process" \
    cov ft crashes timeouts leaks oom
for target in $targets; do
    execs=0 cov=0 ft=0
    for log in "$logs/$target".*.log; do
        [ -e "$log" ] || continue
        e=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
        execs=$((execs + ${e:-0}))
        line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|INITED|NEW|REDUCE|pulse)' "$log" | tail -1)
        c=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
        f=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
        [ "${c:-0}" -gt "$cov" ] && cov=$c
        [ "${f:-0}" -gt "$ft" ] && ft=$f
    done
    count() { find "fuzz/findings/$target" -maxdepth 1 -type f -name "$1" -newer "$marker" | wc -l; }
    crashes=$(count 'crash-*') timeouts=$(count 'timeout-*') leaks=$(count 'leak-*') ooms=$(count 'oom-*')
    printf '%-10s %12d %10d %10d %8d %8d %8d %9d %6d %5d\n' "$target" "$execs" \
        $((execs / (duration > 0 ? duration : 1))) $((execs / (duration > 0 ? duration : 1) / jobs)) \
        "$cov" "$ft" "$crashes" "$timeouts" "$leaks" "$ooms"
    [ $((crashes + timeouts + leaks + ooms)) -eq 0 ] || found_any=1
done
total=$(cat "$logs"/*.log | sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' | paste -sd+ - | bc)
echo "total executions: ${total:-0}"
echo "merging the grown corpora for the next run:"
fuzz/minimize_corpus.sh $targets
if [ $found_any -ne 0 ]; then
    echo "findings in fuzz/findings/ (new since this run started):"
    find fuzz/findings -type f -newer "$marker" | sort
    exit 1
fi
echo "no findings"
