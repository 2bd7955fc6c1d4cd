#!/usr/bin/env bash
# Takes the README's pictures of the preferences panes under Xvfb: light and dark, scale 1 and 2.
# Usage: bench/take-preferences-window-screenshots.sh <build folder> <output folder>
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1600x1200
mkdir -p "$output"
for scale in 1 2; do
    for look in light dark; do
        QT_SCALE_FACTOR=$scale "$build_dir/bench/kelvaro-preferences-screenshots" "$output" "$look"
    done
done
ls "$output"/preferences-*.png
