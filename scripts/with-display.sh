#!/usr/bin/env bash
# Runs a command with an X display: the one of the session when there is one, else a private Xvfb that
# lives as long as the command. The build uses it to draw pictures from the rig with the real renderer.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
workdir=$(mktemp -d /tmp/morvane-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX 3>"$workdir/display" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
if [ ! -s "$workdir/display" ]; then
    echo "error: the X server did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$workdir/display")" "$@"
