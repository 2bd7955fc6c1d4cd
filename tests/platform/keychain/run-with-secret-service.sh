#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with a fresh, unlocked gnome-keyring as the Secret
# Service. The keyring keeps its files in a temporary folder, so the user's own keyring is never
# touched. With --no-secret-service the bus has no Secret Service at all.
#
# usage: run-with-secret-service.sh [--no-secret-service] <command> [arguments...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [ "${KELVARO_INSIDE_TEST_BUS:-}" != 1 ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
        XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
    # No desktop session: nothing may try to show an unlock prompt.
    unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
    KELVARO_INSIDE_TEST_BUS=1 dbus-run-session --config-file="$here/session-bus.conf" -- "$0" "$@"
    exit $?
fi

if [ "${1:-}" = "--no-secret-service" ]; then
    shift
    exec "$@"
fi

# The login keyring is created on first start and unlocked with this password (read from stdin).
printf '%s' "kelvaro-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
keyring_pid=$!
trap 'kill "$keyring_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
        break
    fi
    sleep 0.05
done

"$@"
