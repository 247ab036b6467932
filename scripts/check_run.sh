#!/usr/bin/env bash
# Checks scripts/run.sh as a user sees it: started on a virtual X server of its own, its window
# must show the title box within the seconds given (default 120): the light-blue band of the
# box frame all round, and the "Tracelog 1.0" text in it. Then it is stopped through its
# process group. Its output, the last screenshot (shot.png) and the X server's log are left in
# the folder given (default a new temporary folder).
#   scripts/check_run.sh [SECONDS] [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
dir=${2:-$(mktemp -d)}
mkdir -p "$dir"
# shellcheck source=lib/window_run.sh
source scripts/lib/window_run.sh

say() { echo "check_run: $*"; }

group=""
server_pid=""
stop() {
    if [ -n "$group" ] && kill -0 -- "-$group" 2> /dev/null; then
        kill -TERM -- "-$group" 2> /dev/null || true
        for _ in $(seq 100); do kill -0 -- "-$group" 2> /dev/null || break; sleep 0.1; done
        if kill -0 -- "-$group" 2> /dev/null; then
            say "scripts/run.sh still running 10 s after SIGTERM to its process group: killed"
            kill -KILL -- "-$group" 2> /dev/null || true
        fi
    fi
    [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
}
trap stop EXIT

# The screen is smaller than 1280 x 960, so the window opens at the scale 1: surface pixel
# (x, y) is window pixel (x, y).
start_xvfb "$dir" 1024x768

# A session of its own, so that the program and anything run.sh started stop together.
setsid scripts/run.sh > "$dir/run.log" 2>&1 < /dev/null &
group=$!
started=$SECONDS

# The colour at window pixel (x, y) of the raw RGB screenshot, as six hex digits.
pixel() { od -An -tx1 -j $((($2 * 640 + $1) * 3)) -N 3 "$dir/shot.rgb" | tr -d ' \n'; }

# Whether any pixel of row y from column x1 to x2 is lit.
row_lit() {
    local bytes
    bytes=$(od -An -v -tx1 -j $((($1 * 640 + $2) * 3)) -N $((($3 - $2 + 1) * 3)) "$dir/shot.rgb")
    [ -n "$(tr -d ' 0\n' <<< "$bytes")" ]
}

# The title box: the light-blue band (5555ff) of its frame at each side, the white outer
# frame, black inside, and the text "Tracelog 1.0" from column 272 of row 14 (y 208-223) with
# nothing left of it, where the first-run error box has its text.
title_box_shown() {
    local p y lit=0
    for p in "122 197" "123 232" "518 232" "320 268" "517 267"; do
        # shellcheck disable=SC2086
        [ "$(pixel $p)" = 5555ff ] || return 1
    done
    [ "$(pixel 121 196)" = ffffff ] && [ "$(pixel 140 240)" = 000000 ] || return 1
    for y in $(seq 208 223); do
        row_lit "$y" 200 263 && return 1
        row_lit "$y" 272 367 && lit=1
    done
    [ "$lit" = 1 ]
}

geometry=""
while ((SECONDS - started < seconds)); do
    if ! kill -0 "$group" 2> /dev/null; then
        status=0
        wait "$group" || status=$?
        group=""
        say "scripts/run.sh ended (exit $status) before its window showed the title box; last lines:"
        tail -n 40 "$dir/run.log"
        exit 1
    fi
    find_window
    if [ -n "$window" ]; then
        geometry=$(xdotool getwindowgeometry "$window" 2> /dev/null | sed -n 's/.*Geometry: //p')
        if [ "$geometry" = 640x480 ] &&
            import -window "$window" -depth 8 "rgb:$dir/shot.rgb" 2> /dev/null &&
            [ "$(stat -c %s "$dir/shot.rgb")" = $((640 * 480 * 3)) ] && title_box_shown; then
            import -window "$window" "$dir/shot.png" 2> /dev/null || true
            say "the window showed the title box $((SECONDS - started)) s after scripts/run.sh started"
            exit 0
        fi
    fi
    sleep 0.5
done
[ -f "$dir/shot.rgb" ] && import -window "$window" "$dir/shot.png" 2> /dev/null || true
say "no title box within $seconds s (window: ${window:-none}, geometry: ${geometry:-none});" \
    "last lines of scripts/run.sh:"
tail -n 40 "$dir/run.log"
exit 1
