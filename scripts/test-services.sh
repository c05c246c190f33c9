#!/usr/bin/env bash
# Starts what the tests need, runs the given command, and stops everything again:
# an X server (Xvfb) for real OpenGL windows, and a private PulseAudio server whose default sink is a
# null sink (its monitor records what was played).
set -euo pipefail

workdir=$(mktemp -d /tmp/morvane-test.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$workdir"
}
trap cleanup EXIT

# X server: Xvfb picks a free display itself and names it once it listens, so runs started side by side
# never share (and then lose) one server.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX 3>"$workdir/display" \
    >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
if [ ! -s "$workdir/display" ]; then
    echo "error: the X server did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$workdir/display")"

# Audio server, private to this run.
export XDG_RUNTIME_DIR="$workdir/runtime"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_STATE_PATH="$workdir/pulse-state"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
    --load="module-null-sink sink_name=morvane_null rate=48000 channels=2" \
    --load="module-always-sink" >"$workdir/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink morvane_null >/dev/null 2>&1 || echo "warning: no PulseAudio server; audio tests will fail" >&2
export MORVANE_TEST_SINK=morvane_null

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
"$@"
