#!/usr/bin/env bash
# The X server killed under a running window, again and again: each try must end the program
# within a second or so with exit status 0 (and, in a recording, leave its journal).
# Usage: scripts/display_loss.sh [TRACELOG_BINARY] [TRIES] [title|recording]
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
binary=$(realpath "${1:-build/release/tracelog}")
tries=${2:-10}
where=${3:-title}
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
for i in $(seq "$tries"); do
    work="$base/$i"
    mkdir -p "$work"
    start_xvfb "$work"
    server=$server_pid
    (cd "$work" && exec "$binary" --com1 sim) > "$work/tracelog.log" 2>&1 &
    program=$!
    find_window
    sleep 1
    if [ "$where" = recording ]; then
        # The title box (a fresh folder reports nothing), Start, and OK to the reminder.
        xdotool mousemove --window "$window" 400 250
        for _ in 1 2 3; do xdotool key Return; sleep 0.4; done
        sleep 2
    fi
    kill -9 "$server"
    wait "$server" 2>/dev/null
    start=$(date +%s.%N)
    ended=no
    for _ in $(seq 250); do
        if ! kill -0 "$program" 2>/dev/null; then ended=yes; break; fi
        sleep 0.02
    done
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    if [ "$ended" = yes ]; then
        wait "$program"
        status=$?
    else
        status="still running"
        kill -9 "$program"
        wait "$program" 2>/dev/null
    fi
    journal=$(stat -c %s "$work/.tracelog-journal" 2>/dev/null || echo none)
    printf 'try %d: %s, exit status %s after %.2f s, journal %s bytes\n' \
        "$i" "$where" "$status" "$seconds" "$journal"
done
