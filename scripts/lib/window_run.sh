# What the measuring scripts share when they run Tracelog in a real window: sourced, not run.
#   cpu_ticks PID              utime + stime of a process, in clock ticks
#   start_xvfb DIR [SIZE]      a virtual X server of its own (default 1024x768); sets
#                              server_pid and exports DISPLAY; its log is DIR/xvfb.log
#   find_window                waits up to 10 s for the program's window; sets window
#   cpu_share LABEL SECONDS    prints the CPU of program_pid over SECONDS of real time from
#                              now as a share of one core
#   record_cpu LABEL SECONDS COMMAND...
#                              starts COMMAND (the program and its arguments) in a fresh
#                              $work/run, walks it to a running recording, prints its CPU over
#                              SECONDS of real time as a share of one core, and ends it;
#                              program_pid is set while it runs, its output is $work/tracelog.log
#   begin_run                  a fresh work folder in $work, and at exit the program (killed, so
#                              that it asks nothing), the peer_pid a script started (a meter or
#                              cable stand-in), the X server and the folder all gone

begin_run() {
    work=$(mktemp -d)
    server_pid=""
    program_pid=""
    peer_pid=""
    trap end_run EXIT
}

end_run() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2> /dev/null || true
    [ -n "$peer_pid" ] && kill "$peer_pid" 2> /dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null || true
    rm -rf "$work"
}

cpu_ticks() {
    local fields
    read -r -a fields < <(sed 's/^.*) //' "/proc/$1/stat")
    echo $((fields[11] + fields[12]))
}

start_xvfb() {
    local dir=$1 size=${2:-1024x768}
    exec 3> "$dir/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp > "$dir/xvfb.log" 2>&1 &
    server_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$dir/display")"
}

find_window() {
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --name "Tracelog 1.0" 2> /dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.1
    done
}

cpu_share() {
    local before after
    before=$(cpu_ticks "$program_pid")
    sleep "$2"
    after=$(cpu_ticks "$program_pid")
    awk -v l="$1" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN {
        printf "window (Xvfb), %s: %.2f CPU seconds in %d s = %.3f %% of one core\n", l, t / hz, s, 100 * t / hz / s }'
}

record_cpu() {
    local label=$1 seconds=$2
    shift 2
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && exec "$@") > "$work/tracelog.log" 2>&1 &
    program_pid=$!
    find_window
    sleep 2
    # The title box (a fresh folder reports nothing), Start, OK on "Attention!".
    for key in Return Return Return; do xdotool key --window "$window" "$key"; sleep 0.5; done
    sleep 2
    cpu_share "recording at 360 s a page, $label" "$seconds"
    { kill -9 "$program_pid" && wait "$program_pid"; } 2> /dev/null || true
    program_pid=""
}
