#!/usr/bin/env bash
# Runs every benchmark of a release build, the CPU-while-waiting measurement and the window's
# figures (memory, key latency, wake-ups while idle and recording over 5 minutes each, set by
# TRACELOG_WAKEUP_SECONDS), then prints one table: what was measured, the figure, the goal
# where there is one, and whether it is met.
# Usage: scripts/bench.sh [--landed BINARY] [extra Google Benchmark flags, e.g.
#        --benchmark_filter=DrawPage]
# --landed: a second tracelog (say an older commit's release build) whose window is measured in
# the same run, side by side, with the ratio of this build's figure to it.
set -euo pipefail
cd "$(dirname "$0")/.."
landed=""
if [ "${1:-}" = "--landed" ]; then
    landed=$(realpath "$2")
    shift 2
fi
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
window=""
if [ -x scripts/window_bench.sh ]; then
    echo "bench: the window's memory, threads, key latency and CPU (scripts/window_bench.sh)" >&2
    window=$(scripts/window_bench.sh this=build/release/tracelog ${landed:+landed=$landed})
fi
wakeups=""
if [ -x scripts/wakeup_bench.sh ]; then
    echo "bench: wake-ups idle and recording, 5 minutes each (scripts/wakeup_bench.sh)" >&2
    wakeups=$(scripts/wakeup_bench.sh --seconds "${TRACELOG_WAKEUP_SECONDS:-300}" \
        --floor build/release/bench/tracelog_wake_floor this=build/release/tracelog ${landed:+landed=$landed} | grep -P '^[^\t]+\t[^\t]+\t[-0-9.]+$')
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
         | [figure($name; "9900"; $field), figure($name; "990"; $field)] as [$a, $b]
         | select($a != null and $b != null) | ($a / $b) as $ratio
         | [$name + " 9900 / 990", $ratio, "at most 12.5 (linear)", 12.5] | @tsv),
        ([figure("BM_ViewerPageChange"; "9901"; "per_page_change"),
          figure("BM_ViewerPageChange"; "991"; "per_page_change")] as [$a, $b]
         | select($a != null and $b != null) | ($a / $b) as $ratio
         | ["BM_ViewerPageChange 9901 / 991", $ratio, "at most 1.25 (no growth)", 1.25] | @tsv)
        ' "$work/bench.json"
    if [ -n "$cpu" ]; then
        sed -n 's/^window (Xvfb), \(.*\): .* = \([-0-9.]*\) % of one core$/cpu_while_waiting window (Xvfb), \1 (% of one core)\t\2\tat most 1 %\t1/p' <<<"$cpu"
        sed -n 's/^headless: .*: \([-0-9.]*\) CPU s per program second$/cpu_while_waiting headless (CPU s per program s)\t\1\tat most 0.01\t0.01/p' <<<"$cpu"
    fi
    # The window: this build against its goals; the landed build beside it, and the ratio.
    if [ -n "$window" ]; then
        awk -F'\t' '
            BEGIN {
                goal["menu resident KB"] = "at most 40 MB"; limit["menu resident KB"] = 40960
                goal["recording resident KB"] = "at most 40 MB"; limit["recording resident KB"] = 40960
                goal["menu threads"] = "at most 4"; limit["menu threads"] = 4
                goal["recording threads"] = "at most 4"; limit["recording threads"] = 4
                goal["menu key to screen max ms"] = "within a frame (16 ms)"
                limit["menu key to screen max ms"] = 16
                goal["viewer key to screen max ms"] = "within a frame (16 ms)"
                limit["viewer key to screen max ms"] = 16
                goal["menu keys missed"] = "none"; limit["menu keys missed"] = 0
                goal["viewer keys missed"] = "none"; limit["viewer keys missed"] = 0
                goal["recording CPU % of one core"] = "at most 0.3 %"
                limit["recording CPU % of one core"] = 0.3
            }
            { value[$1, $2] = $3; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
            END {
                for (i = 1; i <= n; i++) {
                    w = order[i]
                    printf "window (Xvfb, scale 2), %s\t%s\t%s\t%s\n", w, value["this", w],
                        (w in goal) ? goal[w] : "-", (w in limit) ? limit[w] : ""
                    if (("landed", w) in value) {
                        printf "window (Xvfb, scale 2), %s, landed\t%s\t-\t\n", w, value["landed", w]
                        if (value["landed", w] + 0 != 0)
                            printf "window (Xvfb, scale 2), %s, this / landed\t%s\t-\t\n", w,
                                value["this", w] / value["landed", w]
                    }
                }
            }' <<<"$window"
    fi
    # Wake-ups (voluntary plus involuntary context switches) and the recording's CPU.
    if [ -n "$wakeups" ]; then
        awk -F'\t' '
            BEGIN {
                goal["menu wake-ups a second"] = "at most 1 a second"
                limit["menu wake-ups a second"] = 1
                goal["recording wake-ups a second"] = "at most 6 a second"
                limit["recording wake-ups a second"] = 6
                goal["recording CPU % of one core"] = "at most 0.05 %"
                limit["recording CPU % of one core"] = 0.05
            }
            $1 == "this" { printf "wake-ups (Xvfb), %s\t%s\t%s\t%s\n", $2, $3, goal[$2], limit[$2] }
            $1 == "landed" { printf "wake-ups (Xvfb), %s, landed\t%s\t-\t\n", $2, $3 }
            $1 == "floor" { printf "wake-ups (Xvfb), %s, the machine'"'"'s floor\t%s\t-\t\n", $2, $3 }' <<<"$wakeups"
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
        if (name ~ /^window .*this \/ landed$/) return sprintf("%.3f x", v)
        if (name ~ /^window .* KB/) return sprintf("%.1f MB", v / 1024)
        if (name ~ /^window .* ms/) return sprintf("%.2f ms", v)
        if (name ~ /^window .* (threads|missed)/) return sprintf("%d", v)
        if (name ~ /^window .*% of one core/) return sprintf("%.3f %%", v)
        if (name ~ /^wake-ups .*% of one core/) return sprintf("%.3f %%", v)
        if (name ~ /^wake-ups /) return sprintf("%.2f /s", v)
        if (name ~ /% of one core/) return sprintf("%.2f %%", v)
        if (name ~ /headless/) return sprintf("%.6f", v)
        if (v >= 1e-3) return sprintf("%.3f ms", v * 1e3)
        if (v >= 1e-6) return sprintf("%.2f us", v * 1e6)
        return sprintf("%.1f ns", v * 1e9)
    }
    BEGIN { printf "%-72s %14s  %-30s %s\n", "measurement", "figure", "goal", "met"
            printf "%-72s %14s  %-30s %s\n", "-----------", "------", "----", "---" }
    {
        met = $4 == "" ? "" : ($2 + 0 <= $4 + 0 ? "yes" : "NO")
        printf "%-72s %14s  %-30s %s\n", $1, shown($1, $2 + 0), $3, met
        if (met == "NO") missed++
    }
    END { if (missed) { printf "\n%d goal(s) missed\n", missed; exit 1 } }' "$work/table.tsv"
