#!/usr/bin/env bash
# Runs a test program on a Wayland desktop of its own: a headless weston with XWayland, in a
# runtime folder of its own, stopped (with its X server) when the program ends. The program gets
# WAYLAND_DISPLAY (the compositor's socket, by full path), XDG_SESSION_TYPE=wayland and Qt's
# wayland platform, and no DISPLAY; KELVARO_TEST_XWAYLAND_DISPLAY names the X display that
# XWayland serves (weston starts the X server when the first X client connects). Listing the
# tests needs no compositor.
set -euo pipefail

for arg in "$@"; do
    if [[ $arg == --gtest_list_tests ]]; then
        exec "$@"
    fi
done

# Weston reports the X display it listens on in its log; XWayland can take a few seconds to start
# on a loaded machine, so the waits are generous.
patience_steps=600 # of 0.05 s
runtime=$(mktemp -d)
log="$runtime/weston.log"
socket=wayland-kelvaro
weston_pid=

stop() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    # Weston ends its X server as it stops; make sure of it, by the process id it logged.
    local xwayland_pid
    xwayland_pid=$(sed -n 's/.*Spawned Xwayland server, pid \([0-9]*\).*/\1/p' "$log" 2>/dev/null | tail -n1)
    if [ -n "$xwayland_pid" ] && [ "$(cat "/proc/$xwayland_pid/comm" 2>/dev/null)" = Xwayland ]; then
        kill "$xwayland_pid" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap stop EXIT

# XWayland's sockets live in /tmp/.X11-unix, which only an X server that ran before creates.
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -p -m 1777 /tmp/.X11-unix
fi

XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --xwayland --no-config \
    --idle-time=0 --log="$log" >"$runtime/weston.out" 2>&1 &
weston_pid=$!

x_display=
for _ in $(seq "$patience_steps"); do
    if [ -S "$runtime/$socket" ]; then
        x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null | head -n1)
        [ -n "$x_display" ] && break
    fi
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        break
    fi
    sleep 0.05
done
if [ -z "$x_display" ]; then
    echo "weston did not start with XWayland:" >&2
    cat "$log" "$runtime/weston.out" >&2 2>/dev/null || true
    exit 1
fi

export WAYLAND_DISPLAY="$runtime/$socket"
export KELVARO_TEST_XWAYLAND_DISPLAY="$x_display"
export XDG_SESSION_TYPE=wayland
export QT_QPA_PLATFORM=wayland
# The application goes to XWayland through Qt's xcb platform, whose libxkbcommon-x11 trips the
# strict string checks as under Xvfb (see run-under-xvfb.sh).
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
unset DISPLAY
status=0
"$@" || status=$?
exit "$status"
