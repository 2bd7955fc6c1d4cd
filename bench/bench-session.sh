# shellcheck shell=bash
# Sourced by the bench scripts: a private Xvfb display and a simulated sign, both stopped (with
# anything in extra_pids) and the temporary folder removed when the script ends.
# Needs build_dir set; sets work, DISPLAY, QT_QPA_PLATFORM and KELVARO_SIGN_PORTS.

work=$(mktemp -d)
extra_pids=()
cleanup() {
    kill "${extra_pids[@]}" "${simulator_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# start_display WIDTHxHEIGHT
start_display() {
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do grep -q '^[0-9]' "$work/display" && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
}

# use_fresh_folders DIR: HOME and the XDG folders, empty, under DIR. The runtime folder is one of
# them (owner-only, as the instance lock wants it), so a Kelvaro already running elsewhere (the
# user's, another run's) cannot take the start over.
use_fresh_folders() {
    local name
    for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
        rm -rf "${1:?}/$name"
        mkdir -p -m 700 "$1/$name"
        export "$name=$1/$name"
    done
}

# Starts the simulator on $work/sign; what it receives goes to $work/simulator.out.
start_sign() {
    "$build_dir/tools/sign-simulator/kelvaro-sign-simulator" --link "$work/sign" >"$work/simulator.out" &
    simulator_pid=$!
    for _ in $(seq 100); do grep -q '^READY ' "$work/simulator.out" && break; sleep 0.05; done
    export KELVARO_SIGN_PORTS="$work/sign"
}

# use_theme light|dark: the desktop theme a GNOME user has, through Qt's GTK platform theme (the
# package qt6-gtk-platformtheme: `sudo apt-get install qt6-gtk-platformtheme`): Adwaita, or its
# dark variant. Qt then takes its palette from GTK, as on such a desktop.
use_theme() {
    if ! dpkg-query -W -f='${Status}' qt6-gtk-platformtheme 2>/dev/null | grep -q 'ok installed'; then
        echo "the screenshots need Qt's GTK theme: sudo apt-get install qt6-gtk-platformtheme" >&2
        exit 1
    fi
    export QT_QPA_PLATFORMTHEME=gtk3
    case $1 in
    light) export GTK_THEME=Adwaita ;;
    dark) export GTK_THEME=Adwaita:dark ;;
    *)
        echo "use_theme light|dark" >&2
        exit 2
        ;;
    esac
}
