#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for the given seconds each (default 15),
# starting from the seed corpus in fuzz/corpus/<target> when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shopt -s nullglob
targets=(build/fuzz/fuzz/fuzz_*)
for target in "${targets[@]}"; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz: $name for ${seconds}s"
    # The target's own status decides, not the filter's (which finds nothing to show when the
    # run is clean).
    status=0
    "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build/fuzz/ \
        "$corpus" > "build/fuzz/$name.log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|==|SUMMARY|.*ERROR)' "build/fuzz/$name.log" || true
    [ "$status" -eq 0 ] || { echo "fuzz: $name found a fault (build/fuzz/$name.log)"; exit 1; }
done
