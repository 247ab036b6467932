#!/usr/bin/env bash
# What the window costs, each binary in turn on its own virtual X server (1600 x 1200, --scale 2):
#   resident memory and threads at the main menu and while recording (VmRSS, Threads in
#   /proc/PID/status); the key-to-screen latency at the main menu (Down, Up) and in the viewer
#   (zoom in and out), from bench/key_latency/key_latency.cpp (XTest key, the window read back
#   through shared memory until it changes); CPU while recording from the simulated meter at
#   360 s a page (utime + stime over 60 s).
# Usage: scripts/window_bench.sh LABEL=BINARY...   One line a figure: LABEL<TAB>what<TAB>value.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
root=$(pwd)
work=$(mktemp -d)
server_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2> /dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
g++ -O2 -o "$work/key_latency" bench/key_latency/key_latency.cpp -lX11 -lXext -lXtst
seconds=60
ticks_per_second=$(getconf CLK_TCK)

status_field() { # PID FIELD: the number in /proc/PID/status
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}
for labelled in "$@"; do
    label=${labelled%%=*}
    binary=$(realpath "${labelled#*=}")
    run="$work/$label"
    mkdir -p "$run"
    printf ' 1 \r\n 1 \r\n 1 \r\n' > "$run/Tracelog.CFG" # COM1, one saved measurement
    cp tests/fixtures/M1.SAV "$run/"
    start_xvfb "$run" 1600x1200
    (cd "$run" && exec "$binary" --scale 2 --com1 sim) > "$run/tracelog.log" 2>&1 &
    program_pid=$!
    find_window
    press() { for key in "$@"; do xdotool key --window "$window" "$key"; sleep 0.4; done; }
    latency() { # keys: "LABEL<TAB>key to screen ...<TAB>median ms<TAB>max ms<TAB>missed"
        "$work/key_latency" "$window" 20 "$@" |
            sed -n "s/^key to screen: .* median \([0-9.]*\) ms, max \([0-9.]*\) ms, missed \([0-9]*\)$/\1 \2 \3/p"
    }
    sleep 2
    xdotool mousemove --window "$window" 1200 900
    press Return # the title box
    sleep 1
    printf '%s\tmenu resident KB\t%s\n' "$label" "$(status_field "$program_pid" VmRSS)"
    printf '%s\tmenu threads\t%s\n' "$label" "$(status_field "$program_pid" Threads)"
    read -r median max missed < <(latency Down Up)
    printf '%s\tmenu key to screen median ms\t%s\n%s\tmenu key to screen max ms\t%s\n%s\tmenu keys missed\t%s\n' \
        "$label" "$median" "$label" "$max" "$label" "$missed"
    press Down Down Down Return Return # Load, the first measurement: the viewer
    sleep 1
    read -r median max missed < <(latency KP_Add KP_Subtract)
    printf '%s\tviewer key to screen median ms\t%s\n%s\tviewer key to screen max ms\t%s\n%s\tviewer keys missed\t%s\n' \
        "$label" "$median" "$label" "$max" "$label" "$missed"
    press Escape # back to the menu, Load marked
    sleep 1
    press Up Up Up Return Return # Start, OK on "Attention! Switch on your DMM!"
    sleep 3
    before=$(cpu_ticks "$program_pid")
    sleep "$seconds"
    after=$(cpu_ticks "$program_pid")
    awk -v l="$label" -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
        'BEGIN { printf "%s\trecording CPU %% of one core\t%.3f\n", l, 100 * t / hz / s }'
    printf '%s\trecording resident KB\t%s\n' "$label" "$(status_field "$program_pid" VmRSS)"
    printf '%s\trecording threads\t%s\n' "$label" "$(status_field "$program_pid" Threads)"
    kill -9 "$program_pid" && wait "$program_pid" 2> /dev/null || true
    program_pid=""
    kill "$server_pid" && wait "$server_pid" 2> /dev/null || true
    server_pid=""
done
