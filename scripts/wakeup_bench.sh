#!/usr/bin/env bash
# How often tracelog wakes while nothing happens, each binary in a real window on a virtual X
# server of its own, all of them side by side at the same time: voluntary plus involuntary
# context switches a second (/proc/PID/status) idle at the main menu, then while recording from
# the simulated polled meter at 6 minutes a page, with the recording's CPU (utime + stime) as a
# share of one core. Each phase lasts SECONDS (default 300). With --floor FLOOR (the built
# bench/tracelog_wake_floor), a column "floor" beside them: the least a recording must ask of
# this machine (its wake-ups, journal syncs and one image request a sample) with nothing of
# Tracelog's own work, so that a figure can be judged against what the machine itself costs.
# Usage: scripts/wakeup_bench.sh [--seconds N] [--floor FLOOR] LABEL=BINARY...
# Prints one line a figure, LABEL<TAB>what<TAB>value, then the table of them side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
seconds=300
floor=""
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --floor) floor=$(realpath "$2"); shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--seconds N] [--floor FLOOR] LABEL=BINARY..." >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -- "-$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
ticks_per_second=$(getconf CLK_TCK)

switches() { # PID: voluntary + involuntary context switches so far
    awk '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { n += $2 }
         END { print n }' "/proc/$1/status"
}

# LABEL RUN: the wake-ups and CPU of the recording program_pid over the next $seconds, into
# RUN/figures.
recording_figures() {
    local a b t0 t1
    a=$(switches "$program_pid")
    t0=$(cpu_ticks "$program_pid")
    sleep "$seconds"
    b=$(switches "$program_pid")
    t1=$(cpu_ticks "$program_pid")
    printf '%s\trecording wake-ups a second\t%s\n' "$1" \
        "$(awk -v d=$((b - a)) -v s="$seconds" 'BEGIN { printf "%.2f", d / s }')" >> "$2/figures"
    printf '%s\trecording CPU %% of one core\t%s\n' "$1" \
        "$(awk -v t=$((t1 - t0)) -v hz="$ticks_per_second" -v s="$seconds" \
            'BEGIN { printf "%.3f", 100 * t / hz / s }')" >> "$2/figures"
}

# One binary from start to end, in the background; its figures go to $run/figures.
measure() {
    local label=$1 binary=$2 run=$3 server_pid program_pid window a b
    mkdir -p "$run"
    printf ' 1 \r\n 1 \r\n 0 \r\n' > "$run/Tracelog.CFG" # COM1, the 3 1/2-digit meter
    start_xvfb "$run"
    (cd "$run" && exec "$binary" --com1 sim) > "$run/tracelog.log" 2>&1 &
    program_pid=$!
    find_window
    sleep 2
    xdotool mousemove --window "$window" 400 250
    xdotool key --window "$window" Return # the title box
    sleep 3
    a=$(switches "$program_pid")
    sleep "$seconds"
    b=$(switches "$program_pid")
    printf '%s\tmenu wake-ups a second\t%s\n' "$label" \
        "$(awk -v d=$((b - a)) -v s="$seconds" 'BEGIN { printf "%.2f", d / s }')" >> "$run/figures"
    xdotool key --window "$window" Return # Start: "Attention! Switch on your DMM!"
    sleep 0.5
    xdotool key --window "$window" Return # OK
    sleep 3
    recording_figures "$label" "$run"
    kill -9 "$program_pid" 2> /dev/null || true
    kill "$server_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}

# The floor program records from its start: only the recording's figures.
measure_floor() {
    local run=$1 server_pid program_pid
    mkdir -p "$run"
    start_xvfb "$run"
    "$floor" "$run/journal" > "$run/floor.log" 2>&1 &
    program_pid=$!
    sleep 3
    recording_figures floor "$run"
    kill -9 "$program_pid" 2> /dev/null || true
    kill "$server_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}

labels=()
for labelled in "$@"; do
    label=${labelled%%=*}
    labels+=("$label")
    binary=$(realpath "${labelled#*=}")
    set -m
    measure "$label" "$binary" "$work/$label" &
    set +m
    pids+=($!)
done
if [ -n "$floor" ]; then
    labels+=(floor)
    set -m
    # Alongside the recording phase of the others, so that all see the same machine.
    (sleep $((seconds + 8)); measure_floor "$work/floor") &
    set +m
    pids+=($!)
fi
for pid in "${pids[@]}"; do wait "$pid"; done
pids=()

cat "$work"/*/figures
echo
# Side by side: one row a figure, one column a binary, the goal last.
awk -F'\t' -v order="${labels[*]}" '
    BEGIN {
        n = split(order, label, " ")
        goal["menu wake-ups a second"] = "at most 1"
        goal["recording wake-ups a second"] = "at most 6"
        goal["recording CPU % of one core"] = "at most 0.05 %"
        rows = split("menu wake-ups a second,recording wake-ups a second,recording CPU % of one core", what, ",")
    }
    { value[$1, $2] = $3 }
    END {
        printf "%-32s", "over '"$seconds"' s each"
        for (i = 1; i <= n; i++) printf " %12s", label[i]
        printf "  %s\n", "goal"
        for (r = 1; r <= rows; r++) {
            printf "%-32s", what[r]
            for (i = 1; i <= n; i++) printf " %12s", value[label[i], what[r]]
            printf "  %s\n", goal[what[r]]
        }
    }' "$work"/*/figures
