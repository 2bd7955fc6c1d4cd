#!/usr/bin/env bash
# Times the preferences window with a long preset list under Xvfb: the first open (median over
# fresh processes, beside a new plain window, the floor), the first visit of the Presets pane (which
# builds it) and each later visit.
# Usage: bench/run-preferences-bench.sh [build folder] [--presets N] [--runs N] [--visits N]
set -euo pipefail
build_dir=${1:-build}
shift || true
presets=5000
runs=10
visits=25
while [ $# -gt 0 ]; do
    case $1 in
    --presets) presets=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --visits) visits=$2; shift 2 ;;
    *) echo "usage: $0 [build folder] [--presets N] [--runs N] [--visits N]" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1600x1200

for _ in $(seq "$runs"); do
    "$build_dir/bench/kelvaro-preferences-bench" --presets "$presets" --visits "$visits"
done >"$work/figures"

echo "presets: $presets, runs: $runs, visits per run: $visits, load: $(cat /proc/loadavg)"
python3 - "$work/figures" <<'PYTHON'
import statistics
import sys

figures = {}
for line in open(sys.argv[1]):
    words = line.split()
    # The application's own lines on standard output are left out.
    if len(words) == 2 and words[0] in ("floor", "first-open-build", "first-open", "first-visit", "visit"):
        figures.setdefault(words[0], []).append(float(words[1]))
floor = statistics.median(figures["floor"])
first = statistics.median(figures["first-open"])
visits = figures.get("visit", [])
build = statistics.median(figures["first-open-build"])
print(f"first open of the preferences: median {first:.1f} ms (worst {max(figures['first-open']):.1f} ms), "
      f"of which building the window and the pane it shows {build:.1f} ms; floor (a new window) median {floor:.1f} ms")
first_visits = figures.get("first-visit", [])
if first_visits:
    print(f"first visit of the Presets pane (building it): median {statistics.median(first_visits):.1f} ms "
          f"(worst {max(first_visits):.1f} ms)")
if visits:
    print(f"each later visit of the Presets pane: median {statistics.median(visits):.1f} ms "
          f"(worst {max(visits):.1f} ms of {len(visits)})")
PYTHON
