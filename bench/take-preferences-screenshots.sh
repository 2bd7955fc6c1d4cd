#!/usr/bin/env bash
# Takes the README's pictures of the preferences window under Xvfb, each pane as the window shows
# it, at scale 1 and 2, in the desktop theme Adwaita and Adwaita dark (through Qt's GTK platform
# theme, which `sudo apt-get install qt6-gtk-platformtheme` installs), and the Slack sheet. A
# simulated sign is attached and the shell utility is linked in a temporary folder.
# Usage: bench/take-preferences-screenshots.sh <build folder> <output folder>
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1600x1200
mkdir -p "$work/bin" "$output"
export KELVARO_COMMAND_INSTALLATION_PATH="$work/bin/kelvaro"
start_sign

for look in light dark; do
    use_theme "$look"
    for scale in 1 2; do
        rm -f "$KELVARO_COMMAND_INSTALLATION_PATH"
        QT_SCALE_FACTOR=$scale "$build_dir/bench/kelvaro-preferences-screenshots" "$output" "$look"
    done
done
ls "$output"/preferences-*.png
