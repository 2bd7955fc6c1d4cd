#!/usr/bin/env bash
# Times opening the emoji popup and switching it to its largest category, in the application's
# main window under Xvfb against a simulated sign, in empty folders. With a folder argument it
# also saves the panel and popup screenshots at scale 1 and 2, in the desktop theme Adwaita and
# Adwaita dark ("-dark"), through Qt's GTK platform theme (sudo apt-get install qt6-gtk-platformtheme).
# Usage: bench/run-emoji-popup-bench.sh <build folder> [screenshot folder]
set -euo pipefail
build_dir=${1:-build}
shots=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1280x1024
use_fresh_folders "$work"
start_sign

if [[ -z $shots ]]; then
    "$build_dir/bench/kelvaro-emoji-popup-bench"
    exit 0
fi
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
for look in light dark; do
    use_theme "$look"
    for scale in 1 2; do
        suffix=""
        if [[ $look == dark ]]; then suffix="-dark"; fi
        if [[ $scale == 2 ]]; then suffix="$suffix@2x"; fi
        rm -rf "${work:?}/XDG_CONFIG_HOME/"* "${work:?}/XDG_DATA_HOME/"*
        QT_SCALE_FACTOR=$scale "$build_dir/bench/kelvaro-emoji-popup-bench" --screenshots "$shots" "$suffix"
    done
done
