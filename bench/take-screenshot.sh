#!/usr/bin/env bash
# Takes the README's screenshot: the main window under Xvfb, connected to a simulated sign, with
# the first preset lit. Usage: bench/take-screenshot.sh <build folder> <output.png>
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs/main-window.png}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 800x600
for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME; do
    mkdir -p "$work/$name"
    export "$name=$work/$name"
done
start_sign
# The main window alone: onboarding has been seen.
mkdir -p "$XDG_CONFIG_HOME/Kelvaro"
cat >"$XDG_CONFIG_HOME/Kelvaro/defaults.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>OnboardingComplete</key><true/></dict></plist>
PLIST

"$build_dir/src/app/kelvaro" >/dev/null 2>&1 &
extra_pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -n1)
# Wait for the sign to be found, then light the first tile (tiles start 20 px below the grid's top).
for _ in $(seq 100); do grep -q '^HELLO' "$work/simulator.out" && break; sleep 0.05; done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2 - 100)) 140 click 1
sleep 1
mkdir -p "$(dirname "$output")"
"$build_dir/bench/kelvaro-window-capture" "$window" "$output"
echo "saved $output; the sign received:"
tail -n +2 "$work/simulator.out"
