#!/usr/bin/env bash
# Runs a test program on a display of its own: a fresh Xvfb on a free display number (the server
# picks it) and Qt's xcb platform. Listing the tests needs no display.
set -euo pipefail

for arg in "$@"; do
    if [[ $arg == --gtest_list_tests ]]; then
        exec "$@"
    fi
done

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT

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
