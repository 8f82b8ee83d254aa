# Sourced by the scripts that need an X server of their own: start_private_display starts a
# private Xvfb (screen WIDTHxHEIGHT, default 1280x1024), exports DISPLAY naming it and leaves its
# process id in private_display_pid, for the caller's clean-up to end it.
start_private_display() {
    local size=${1:-1280x1024} number
    number=$(mktemp)
    # -displayfd writes the number of the display it took once it is ready.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number" 2>/dev/null &
    private_display_pid=$!
    for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
    if [ ! -s "$number" ]; then
        rm -f "$number"
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$number")"
    rm -f "$number"
}
