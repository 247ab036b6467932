#!/usr/bin/env bash
# CPU that tracelog uses while it records from a meter on a CH9325 USB-HID cable, the goal being
# at most 0.3 % of one core. The unchanged program runs in a real SDL window under Xvfb,
# recording at 360 s a page with --com1 hid:/dev/hidraw-fake0 --meter1 es51922; a preloaded
# library (bench/fake_cable/fake_hidraw.cpp) answers the opening of that node with a connection
# to a fake cable (bench/fake_cable/fake_cable.cpp) that sends what the real one sends: a report
# every 12 ms, idle ones between the meter's packets, one packet a second. utime + stime from
# /proc/PID/stat over SECONDS of real time; the cable then says how many reports it sent and how
# many found the program's queue full (0 when the program drains it in time).
# Usage: scripts/cpu_hid_cable.sh [BUILD_DIR] [SECONDS]   (default build/release, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/window_run.sh
build=$(realpath "${1:-build/release}")
seconds=${2:-300}
begin_run

start_xvfb "$work"

"$build/bench/tracelog_fake_cable" "$work/cable.sock" > "$work/cable.log" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do [ -S "$work/cable.sock" ] && break; sleep 0.05; done

record_cpu "from a CH9325 cable (fake, a report every 12 ms)" "$seconds" \
    env LD_PRELOAD="$build/bench/libtracelog_fake_hidraw.so" \
    TRACELOG_FAKE_HIDRAW="/dev/hidraw-fake0=$work/cable.sock=1a86:e008" \
    "$build/tracelog" --com1 hid:/dev/hidraw-fake0 --meter1 es51922
kill "$peer_pid" && wait "$peer_pid" || true
peer_pid=""
cat "$work/cable.log"
if grep -q "Meter does not answer\|cannot open" "$work/tracelog.log"; then cat "$work/tracelog.log"; exit 1; fi
