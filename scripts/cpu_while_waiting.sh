#!/usr/bin/env bash
# CPU that tracelog uses while it waits, the goal being at most 1 % of one core.
#   window:   the program in a real SDL window under Xvfb; utime + stime from /proc/PID/stat
#             over 10 s of real time each: in the title box, in the main menu, and while it
#             records from the simulated meter at 360 s a page.
#   headless: a scripted run that waits in the title box for 10 and for 1010 s of program time;
#             the difference in CPU seconds over the 1000 s between them gives the CPU seconds
#             per program second (start-up cost cancels out).
# Usage: scripts/cpu_while_waiting.sh [TRACELOG_BINARY]   (default build/release/tracelog)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
binary=$(realpath "${1:-build/release/tracelog}")
seconds=10
begin_run

# --- window under Xvfb: the title box, then the menu, then a recording from the simulated meter ---
start_xvfb "$work"
(cd "$work" && exec "$binary" --com1 sim) > "$work/tracelog.log" 2>&1 &
program_pid=$!
find_window
press() { # keys, each followed by a pause for the screen to follow
    for key in "$@"; do xdotool key --window "$window" "$key"; sleep 0.5; done
}
sleep 2 # past the start-up pause: the title box waits for its answer
cpu_share "title box" "$seconds"
press Return # the title box; a fresh folder goes straight on to the menu
sleep 1
cpu_share "main menu" "$seconds"
press Return Return # Start, then OK on "Attention! Switch on your DMM!"
sleep 2
cpu_share "recording at 360 s a page" "$seconds"
{ kill -9 "$program_pid" && wait "$program_pid"; } 2> /dev/null || true
program_pid=""

# --- headless ---
cpu_seconds() { # CPU seconds of one scripted run that waits $1 s in the title box
    printf 'wait %s\n' "$1" > "$work/wait.txt"
    local TIMEFORMAT='%3U %3S'
    { time (cd "$work" && "$binary" --script wait.txt > /dev/null); } 2>&1 | awk '{ print $1 + $2 }'
}
short=$(cpu_seconds 10)
long=$(cpu_seconds 1010)
awk -v a="$short" -v b="$long" 'BEGIN {
    printf "headless: %.3f CPU s for 10 program s, %.3f for 1010: %.6f CPU s per program second\n", a, b, (b - a) / 1000 }'
