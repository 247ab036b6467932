#!/usr/bin/env bash
# CPU that tracelog uses while it records from a meter that streams on its own, the goal being
# the polled family's: at most 1 % of one core. The program runs in a real SDL window under
# Xvfb, recording at 360 s a page, first from the simulated polled meter, then from a peer on a
# pseudo-terminal (socat) that sends an FS9721 packet (DC 1.234 V) once a second; utime + stime
# from /proc/PID/stat over the same stretch of real time each.
# Usage: scripts/cpu_streaming.sh [TRACELOG_BINARY] [SECONDS]   (default build/release/tracelog, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
binary=$(realpath "${1:-build/release/tracelog}")
seconds=${2:-20}
begin_run

start_xvfb "$work"

record_cpu "polled simulated meter" "$seconds" "$binary" --com1 sim

# The FS9721 example packet "DC 1.234 V, AUTO", once a second, on a raw pseudo-terminal. The
# peer is a script of its own: socat's address syntax takes no shell loop inline. Octal
# escapes: sh's printf knows no \x.
cat > "$work/peer.sh" <<'PEER'
#!/bin/sh
while :; do
    printf '\027\040\065\115\133\141\177\202\227\240\260\300\324\340'
    sleep 1
done
PEER
chmod +x "$work/peer.sh"
# wait-slave: nothing is sent before the program has opened the line.
socat pty,raw,echo=0,wait-slave,link="$work/meter" EXEC:"$work/peer.sh" > "$work/socat.log" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do [ -e "$work/meter" ] && break; sleep 0.1; done
record_cpu "FS9721 peer streaming once a second" "$seconds" "$binary" --com1 "$work/meter" \
    --meter1 fs9721
grep -q "Meter does not answer\|cannot open" "$work/tracelog.log" && cat "$work/tracelog.log" || true
