#!/usr/bin/env bash
# Runs a test program on a display of its own: a fresh Xvfb on a free display number (the server
# picks it) and Qt's xcb platform. With --window-manager openbox, openbox manages the display's
# windows (frames, focus, its focus-stealing prevention) as on a desktop. Listing the tests needs
# no display.
#
# usage: run-under-xvfb.sh [--window-manager openbox] program [arguments...]
set -euo pipefail

window_manager=
if [[ ${1:-} == --window-manager ]]; then
    window_manager=${2:?"--window-manager needs a name"}
    shift 2
    if [[ $window_manager != openbox ]]; then
        echo "unknown window manager: $window_manager" >&2
        exit 2
    fi
fi

for arg in "$@"; do
    if [[ $arg == --gtest_list_tests ]]; then
        exec "$@"
    fi
done

display_file=$(mktemp)
wm_folder=
wm_pid=
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
stop() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
    if [ -n "$wm_folder" ]; then
        rm -rf "$wm_folder"
    fi
}
trap stop EXIT

for _ in $(seq 200); do
    if grep -q '^[0-9][0-9]*$' "$display_file"; then
        break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
if ! grep -q '^[0-9][0-9]*$' "$display_file"; then
    echo "Xvfb did not report a display" >&2
    exit 1
fi

export DISPLAY=":$(head -n1 "$display_file")"

if [ -n "$window_manager" ]; then
    # Its own folders, so that no user's configuration or session takes part; openbox runs the
    # --startup command once it manages the screen.
    wm_folder=$(mktemp -d)
    HOME="$wm_folder" XDG_CONFIG_HOME="$wm_folder/config" XDG_CACHE_HOME="$wm_folder/cache" \
        openbox --sm-disable --startup "touch $wm_folder/ready" >"$wm_folder/log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
        if [ -e "$wm_folder/ready" ] || ! kill -0 "$wm_pid" 2>/dev/null; then
            break
        fi
        sleep 0.05
    done
    if [ ! -e "$wm_folder/ready" ]; then
        echo "openbox did not start:" >&2
        cat "$wm_folder/log" >&2 || true
        exit 1
    fi
fi
export QT_QPA_PLATFORM=xcb
# libxkbcommon-x11 (loaded by Qt's xcb platform) calls strndup on key names that are not
# NUL-terminated, which strict string checks report although strndup stops at the length.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
