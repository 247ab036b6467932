#!/usr/bin/env bash
# The length of a pass of the live loop with a slow meter, in a real SDL window under Xvfb.
# A meter on a pseudo-terminal (bench/pass_length_peer) answers each request after 0.2, 0.6
# and 0.8 s; the program records from it at 360 s a page. The time between two requests is
# one pass; the mean of 20 passes is set against the paced pass, 360 / 495 - 0.1 x e, or e
# itself once the wait is 0 (1.1 x e at least 360 / 495), with e the reply time. The goal: the
# mean within 10 ms of it.
# Usage: scripts/pass_length.sh [TRACELOG_BINARY [PEER_BINARY]]
#        (default build/release/tracelog and build/release/bench/pass_length_peer)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
if [ -z "${TRACELOG_PASS_LENGTH_XVFB:-}" ]; then
    TRACELOG_PASS_LENGTH_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
        "$0" "$@"
fi
binary=$(realpath "${1:-build/release/tracelog}")
peer=$(realpath "${2:-build/release/bench/pass_length_peer}")
time_per_page=360 # the default of a first run
passes=20
skipped=3 # the first reply and the first passes, which set up the display
work=$(mktemp -d)
peer_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2> /dev/null || true
    [ -n "$peer_pid" ] && kill "$peer_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for reply in 0.2 0.6 0.8; do
    rm -rf "$work/run" && mkdir "$work/run"
    "$peer" "$reply" "$passes" "$skipped" > "$work/peer.out" 2> "$work/peer.err" &
    peer_pid=$!
    for _ in $(seq 100); do [ -s "$work/peer.out" ] && break; sleep 0.05; done
    device=$(head -n 1 "$work/peer.out")
    (cd "$work/run" && exec "$binary" --com1 "$device") > "$work/tracelog.log" 2>&1 &
    program_pid=$!
    find_window
    [ -n "$window" ] || { echo "pass_length: no window" >&2; cat "$work/tracelog.log" >&2; exit 1; }
    sleep 1.5 # the start-up pause
    # The title box (a fresh folder reports nothing), Start, and OK to "Attention!".
    for key in Return Return Return; do
        xdotool key --window "$window" "$key"
        sleep 0.5
    done
    if ! wait "$peer_pid"; then
        peer_pid=""
        echo "pass_length: the meter got no requests" >&2
        cat "$work/peer.err" "$work/tracelog.log" >&2
        exit 1
    fi
    peer_pid=""
    { kill -9 "$program_pid" && wait "$program_pid"; } 2> /dev/null || true
    program_pid=""
    read -r mean shortest longest < <(sed -n 2p "$work/peer.out")
    awk -v e="$reply" -v t="$time_per_page" -v n="$passes" -v m="$mean" -v lo="$shortest" \
        -v hi="$longest" 'BEGIN {
        paced = t / 495 - 0.1 * e
        if (t / 495 - 1.1 * e <= 0) paced = e
        printf "window (Xvfb), reply after %.1f s: mean of %d passes %.4f s (%.4f to %.4f), paced %.4f s, off by %+.1f ms\n",
            e, n, m, lo, hi, paced, 1000 * (m - paced) }'
done
