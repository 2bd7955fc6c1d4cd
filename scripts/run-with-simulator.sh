#!/usr/bin/env bash
# Starts one simulated sign and the application pointed at it; ends the simulator on exit.
# Arguments after the build folder go to the application.
#
# usage: run-with-simulator.sh [<build folder> [application arguments...]]
set -euo pipefail
build_dir=${1:-build}
# The build folder is ours, not an argument for the application.
if [ $# -gt 0 ]; then shift; fi
simulator="$build_dir/tools/sign-simulator/kelvaro-sign-simulator"
app="$build_dir/src/app/kelvaro"
for program in "$simulator" "$app"; do
    if [ ! -x "$program" ]; then
        echo "missing $program: build first (make build)" >&2
        exit 1
    fi
done

link="${XDG_RUNTIME_DIR:-/tmp}/kelvaro-simulated-sign-$$"
output=$(mktemp)
"$simulator" --link "$link" >"$output" &
simulator_pid=$!
trap 'kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; rm -f "$output"' EXIT

for _ in $(seq 100); do
    grep -q '^READY ' "$output" && break
    sleep 0.05
done
if ! grep -q '^READY ' "$output"; then
    echo "the sign simulator did not start" >&2
    exit 1
fi
echo "Kelvaro is $(cd "$(dirname "$app")" && pwd)/kelvaro: call it from another terminal, for example"
echo "  $(cd "$(dirname "$app")" && pwd)/kelvaro 'kelvaro://preset?name=Meeting'"
echo "Simulated sign at $link; its commands are echoed below."
echo "Closing the window leaves Kelvaro running for its global keys: quit with Ctrl+Q in the window or Ctrl+C here."
tail -n +2 -f "$output" --pid "$simulator_pid" &

KELVARO_SIGN_PORTS="$link${KELVARO_SIGN_PORTS:+:$KELVARO_SIGN_PORTS}" "$app" "$@"
