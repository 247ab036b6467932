#!/usr/bin/env bash
# Runs every benchmark of a release build and the CPU-while-waiting measurement, then prints
# one table: what was measured, the figure, the goal where there is one, and whether it is met.
# Usage: scripts/bench.sh [extra Google Benchmark flags, e.g. --benchmark_filter=DrawPage]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "bench: Google Benchmark (build/release/bench/tracelog_bench)" >&2
build/release/bench/tracelog_bench --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json "$@" > "$work/bench.txt" 2>&1 || {
    cat "$work/bench.txt" >&2
    exit 1
}
cpu=""
if [ -x scripts/cpu_while_waiting.sh ]; then
    echo "bench: CPU while waiting (scripts/cpu_while_waiting.sh)" >&2
    cpu=$(scripts/cpu_while_waiting.sh build/release/tracelog)
fi
passes=""
if [ -x scripts/pass_length.sh ]; then
    echo "bench: pass length with a slow meter (scripts/pass_length.sh)" >&2
    passes=$(scripts/pass_length.sh build/release/tracelog build/release/bench/pass_length_peer)
fi

# One line a figure: name <TAB> value (seconds, or as named) <TAB> goal <TAB> limit (the
# figure must be at most this; empty: no goal). Times are real time for the file benchmark,
# whose fsync is the point, and CPU time for everything else.
{
    jq -r '
        .benchmarks[] | select(.run_type == "iteration") |
        (if .time_unit == "ns" then 1e-9 elif .time_unit == "us" then 1e-6
         elif .time_unit == "ms" then 1e-3 else 1 end) as $unit |
        (.name | split("/")) as $parts |
        if $parts[0] == "WriteThenReadMeasurement" then
            [.name + " (real)", .real_time * $unit,
             (if $parts[1] == "9900" then "at most 20 ms" else "-" end),
             (if $parts[1] == "9900" then 0.020 else "" end)]
        elif $parts[0] == "BM_JournalAppendAndSync" then
            [.name + " (real)", .real_time * $unit, "-", ""]
        elif $parts[0] == "FullRecording" then
            [.name + " (real)", .real_time * $unit, "well under 10 s", 10]
        elif .name == "BM_MessageBoxWaitPerProgramSecond" then
            [.name + " (CPU per program s)", .cpu_s_per_program_s, "at most 10 ms (1 % of a core)", 0.010]
        elif $parts[0] == "BM_ViewerPageChange" then
            [.name + " (per page change)", .per_page_change, "at most 0.5 ms", 0.0005]
        elif $parts[0] == "BM_DrawPage" then
            [.name, .cpu_time * $unit, "at most 0.2 ms", 0.0002]
        elif .name == "BM_NumberTextSingle" then
            [.name, .cpu_time * $unit, "at least 5 million a second", 2e-7]
        elif .name == "BM_ReadSamplesFile" then
            [.name, .cpu_time * $unit, "at most 2 ms", 0.002]
        elif .name == "BM_ClearAndPrint2000Characters" then
            [.name, .cpu_time * $unit, "at most 1 ms", 0.001]
        else
            [.name, .cpu_time * $unit, "-", ""]
        end | @tsv' "$work/bench.json"
    # Growth with the length: the file work at most linear (10 times the samples, at most 10
    # times the time, with a quarter for noise), a page change of the viewer not at all.
    jq -r '
        def figure($name; $arg; $field):
            [.benchmarks[] | select(.run_type == "iteration") | (.name | split("/")) as $p
             | select($p[0] == $name and $p[1] == $arg) | .[$field]] | first;
        ((["WriteThenReadMeasurement", "real_time"], ["ReadMeasurementInMemory", "cpu_time"])
            as [$name, $field]
         | (figure($name; "9900"; $field) / figure($name; "990"; $field)) as $ratio
         | select($ratio != null)
         | [$name + " 9900 / 990", $ratio, "at most 12.5 (linear)", 12.5] | @tsv),
        ((figure("BM_ViewerPageChange"; "9901"; "per_page_change") /
          figure("BM_ViewerPageChange"; "991"; "per_page_change")) as $ratio
         | select($ratio != null)
         | ["BM_ViewerPageChange 9901 / 991", $ratio, "at most 1.25 (no growth)", 1.25] | @tsv)
        ' "$work/bench.json"
    if [ -n "$cpu" ]; then
        sed -n 's/^window (Xvfb), \(.*\): .* = \([-0-9.]*\) % of one core$/cpu_while_waiting window (Xvfb), \1 (% of one core)\t\2\tat most 1 %\t1/p' <<<"$cpu"
        sed -n 's/^headless: .*: \([-0-9.]*\) CPU s per program second$/cpu_while_waiting headless (CPU s per program s)\t\1\tat most 0.01\t0.01/p' <<<"$cpu"
    fi
    # How far the mean pass lies from the paced one, either way.
    if [ -n "$passes" ]; then
        sed -n 's/^window (Xvfb), reply after \([0-9.]*\) s: .* off by \([-+0-9.]*\) ms$/\1 \2/p' <<<"$passes" |
            awk '{ d = $2 < 0 ? -$2 : $2
                   printf "pass_length window (Xvfb), reply %s s (mean off paced)\t%.6f\twithin 10 ms\t0.010\n", $1, d / 1000 }'
    fi
} > "$work/table.tsv"

awk -F'\t' '
    function shown(name, v) {
        if (name ~ / \/ 99/) return sprintf("%.2f x", v)
        if (name ~ /% of one core/) return sprintf("%.2f %%", v)
        if (name ~ /headless/) return sprintf("%.6f", v)
        if (v >= 1e-3) return sprintf("%.3f ms", v * 1e3)
        if (v >= 1e-6) return sprintf("%.2f us", v * 1e6)
        return sprintf("%.1f ns", v * 1e9)
    }
    BEGIN { printf "%-58s %14s  %-30s %s\n", "measurement", "figure", "goal", "met"
            printf "%-58s %14s  %-30s %s\n", "-----------", "------", "----", "---" }
    {
        met = $4 == "" ? "" : ($2 + 0 <= $4 + 0 ? "yes" : "NO")
        printf "%-58s %14s  %-30s %s\n", $1, shown($1, $2 + 0), $3, met
        if (met == "NO") missed++
    }
    END { if (missed) { printf "\n%d goal(s) missed\n", missed; exit 1 } }' "$work/table.tsv"
