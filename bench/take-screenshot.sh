#!/usr/bin/env bash
# Takes the README's screenshot: the main window under Xvfb, connected to a simulated sign, with
# the first preset lit. Usage: bench/take-screenshot.sh <build folder> <output.png> [presets.plist]
# With a presets file, that list is the saved list (the README's shows bench/screenshot-presets.plist).
# KELVARO_SCREENSHOT_WITHOUT_SYMBOLA=1 hides the Symbola font from the program, so that emoji come
# in colour from Noto Color Emoji; QT_SCALE_FACTOR=2 takes it at double scale.
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs/main-window.png}
presets=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1400x1700
use_fresh_folders "$work"
if [ -n "$presets" ]; then
    mkdir -p "$XDG_DATA_HOME/Kelvaro"
    cp "$presets" "$XDG_DATA_HOME/Kelvaro/presets.plist"
fi
if [ "${KELVARO_SCREENSHOT_WITHOUT_SYMBOLA:-0}" = 1 ]; then
    cat >"$work/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern><patelt name="family"><string>Symbola</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>
CONF
    export FONTCONFIG_FILE="$work/fonts.conf"
fi
scale=${QT_SCALE_FACTOR:-1}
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
# Wait for the sign to be found, then light the first tile (its circle's centre is 65 points from
# the left, 130 from the top).
for _ in $(seq 100); do grep -q '^HELLO' "$work/simulator.out" && break; sleep 0.05; done
sleep 1
xdotool mousemove --window "$window" $((65 * scale)) $((130 * scale)) click 1
# Move the pointer away so that no hover shows.
xdotool mousemove 1390 1690
sleep 1
mkdir -p "$(dirname "$output")"
"$build_dir/bench/kelvaro-window-capture" "$window" "$output"
echo "saved $output; the sign received:"
tail -n +2 "$work/simulator.out"
