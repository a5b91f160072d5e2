# Sourced by run.sh and test.sh: start_xvfb starts a private Xvfb display, exports DISPLAY
# and stops the server when the calling script exits.

start_xvfb() {
    local geometry="${1:-1600x1000x24}"
    local dpy_file
    dpy_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$dpy_file" \
        >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        if [ -s "$dpy_file" ]; then
            export DISPLAY=":$(tr -d '[:space:]' <"$dpy_file")"
            rm -f "$dpy_file"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$dpy_file"
    echo "Xvfb did not start" >&2
    return 1
}
