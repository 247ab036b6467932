# What the measuring scripts share when they run Tracelog in a real window: sourced, not run.
#   cpu_ticks PID              utime + stime of a process, in clock ticks
#   start_xvfb DIR [SIZE]      a virtual X server of its own (default 1024x768); sets
#                              server_pid and exports DISPLAY; its log is DIR/xvfb.log
#   find_window                waits up to 10 s for the program's window; sets window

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
