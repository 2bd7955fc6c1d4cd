#!/usr/bin/env bash
# Measures cold start to the main window and idle CPU of kelvaro under Xvfb, connected to a
# simulated sign, and prints the machine it ran on; further options go to kelvaro-startup-bench
# (--floor, --presets, --requests, --clicks). Usage: bench/run-startup-bench.sh [build folder] [options]
set -euo pipefail
build_dir=${1:-build}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench-session.sh
. "$here/bench-session.sh"
start_display 1280x800
start_sign

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
shift || true
"$build_dir/bench/kelvaro-startup-bench" --app "$build_dir/src/app/kelvaro" --sign-log "$work/simulator.out" "$@"
