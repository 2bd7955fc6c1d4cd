#!/usr/bin/env bash
# Takes the README's screenshots of the preferences panes under Xvfb at scale 1 and 2, with a
# simulated sign attached and the shell utility linked in a temporary folder.
# Usage: bench/take-preferences-screenshots.sh <build folder> <output folder>
set -euo pipefail
build_dir=${1:-build}
output=${2:-docs}
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/bench-session.sh
. "$here/bench/bench-session.sh"
start_display 1280x900
for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
    mkdir -p "$work/$name"
    export "$name=$work/$name"
done
chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/bin" "$output"
export KELVARO_COMMAND_INSTALLATION_PATH="$work/bin/kelvaro"
start_sign

for scale in 1 2; do
    rm -f "$KELVARO_COMMAND_INSTALLATION_PATH" "$XDG_CONFIG_HOME/Kelvaro/defaults.plist"
    suffix=""
    [[ $scale == 2 ]] && suffix="@2x"
    QT_SCALE_FACTOR=$scale "$build_dir/bench/kelvaro-preferences-capture" "$output" "$suffix"
done
echo "saved the panes in $output"
