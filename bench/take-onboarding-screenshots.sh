#!/usr/bin/env bash
# Takes the README's onboarding screenshots: the three pages as a first launch shows them under
# Xvfb, at scale 1 and 2, plus the main window's application menu.
# Usage: bench/take-onboarding-screenshots.sh <build folder> <output folder>
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1280x900
start_sign
mkdir -p "$output"

# The page's Next button sits at its bottom right, inside the page's margins.
click_next() {
    local window=$1 scale=$2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 62 * scale)) $((HEIGHT - 34 * scale)) click 1
    sleep 0.7
}

for scale in 1 2; do
    use_fresh_folders "$work/$scale"
    suffix=$([ "$scale" = 1 ] && echo "" || echo "@2x")
    QT_SCALE_FACTOR=$scale "$build_dir/src/app/kelvaro" >/dev/null 2>&1 &
    app_pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^Welcome to Kelvaro$' | head -n1)
    sleep 1
    "$build_dir/bench/kelvaro-window-capture" "$window" "$output/onboarding-presets$suffix.png"
    click_next "$window" "$scale"
    "$build_dir/bench/kelvaro-window-capture" "$window" "$output/onboarding-why$suffix.png"
    click_next "$window" "$scale"
    "$build_dir/bench/kelvaro-window-capture" "$window" "$output/onboarding-keys$suffix.png"
    kill "$app_pid"
    wait "$app_pid" || true
done
echo "saved the onboarding pages in $output"
