#!/bin/bash
# Merges each grown corpus in build/fuzz/corpus/<target> down to the inputs
# that give its features (libFuzzer's -merge=1) and puts the result in its
# place. The processes of a run add every input that showed something new to
# them, and keep it after a later input has shown the same more cheaply:
# after some runs the extract and walk corpora held 30,583 and 36,715 files
# of which 1,275 and 1,346 still count. Every process of the next run reads
# and runs all of them before it mutates anything: 27 s of extract's
# (30,645 inputs at 1,135 a second, one process alone) against 1 s for the
# merged corpus, and the processes of a run read the directory again every
# 30 seconds (-reload).
#
#   fuzz/minimize_corpus.sh [TARGET...]      (default: every target)
#
# Needs the fuzz preset built (fuzz/run_fuzzers.sh builds it and calls this
# when its run is over). KELMIRA_JOBS merges that many targets at once
# (default 3). A corpus whose merge fails is left as it was.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. fuzz/targets.sh
targets=${*:-$fuzz_targets}

export ASAN_OPTIONS="detect_leaks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

minimize() {
    local target=$1
    local corpus="build/fuzz/corpus/$target"
    local merged="build/fuzz/corpus/.$target.merged"
    local log="build/fuzz/corpus/.$target.merge.log"
    [ -d "$corpus" ] || return 0
    rm -rf "$merged"
    mkdir -p "$merged"
    if "build/fuzz/fuzz/fuzz_$target" -merge=1 -timeout=5 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -artifact_prefix="build/fuzz/corpus/.$target.merge-" \
        "$merged" "$corpus" > "$log" 2>&1; then
        local before after
        before=$(find "$corpus" -maxdepth 1 -type f | wc -l)
        after=$(find "$merged" -maxdepth 1 -type f | wc -l)
        rm -rf "$corpus.old"
        mv "$corpus" "$corpus.old" && mv "$merged" "$corpus" && rm -rf "$corpus.old"
        echo "$target: $before -> $after inputs"
    else
        rm -rf "$merged"
        echo "$target: merge failed, corpus left as it was (see $log)"
    fi
}

running=0
for target in $targets; do
    minimize "$target" &
    running=$((running + 1))
    if [ "$running" -ge "${KELMIRA_JOBS:-3}" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
