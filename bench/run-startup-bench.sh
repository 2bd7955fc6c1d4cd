#!/usr/bin/env bash
# Measures cold start to first shown window and idle CPU of kelvaro under Xvfb, connected to a
# simulated sign, and prints the machine it ran on. Usage: bench/run-startup-bench.sh [build folder]
set -euo pipefail
build_dir=${1:-build}

work=$(mktemp -d)
cleanup() {
    kill "${simulator_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do grep -q '^[0-9]' "$work/display" && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

"$build_dir/tools/sign-simulator/kelvaro-sign-simulator" --link "$work/sign" >/dev/null &
simulator_pid=$!
sleep 0.3
export KELVARO_SIGN_PORTS="$work/sign"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
shift || true
"$build_dir/bench/kelvaro-startup-bench" --app "$build_dir/src/app/kelvaro" "$@"
