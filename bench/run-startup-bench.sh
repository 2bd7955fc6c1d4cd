#!/usr/bin/env bash
# Measures cold start to the main window and idle CPU of kelvaro under Xvfb, connected to a
# simulated sign, and prints the machine it ran on and its load before and after; further options
# go to kelvaro-startup-bench (--floor, --presets, --requests, --clicks). With --floor and
# --presets 0,1000 one run measures the three built-in presets and a list of 1,000 beside the
# floor. Usage: bench/run-startup-bench.sh [build folder] [options]
set -euo pipefail
build_dir=${1:-build}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench-session.sh
. "$here/bench-session.sh"
start_display 1280x800
start_sign

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
# The machine may be shared: its load says how far the figures can be trusted.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
shift || true
"$build_dir/bench/kelvaro-startup-bench" --app "$build_dir/src/app/kelvaro" --sign-log "$work/simulator.out" "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
