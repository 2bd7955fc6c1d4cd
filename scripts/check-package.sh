#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian (errors and warnings fail),
# unpacks it into a temporary root and checks what it installs: the layout, the desktop entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli validate, offline), the package's
# dependencies (apt resolves them without installing anything), and that the installed `kelvaro`
# starts on a display of its own, connects to a simulated sign, and loads its network module at
# the first status change.
set -euo pipefail
build_dir=$(cd "${1:?usage: check-package.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
app_id=app.kelvaro.Kelvaro

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-package: $*" >&2
    exit 1
}

echo "== package"
(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/kelvaro_*.deb)
[ -f "${debs[0]}" ] || fail "no kelvaro_*.deb was made"
deb=${debs[0]}
echo "$(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libsecret-1-0 libxcb1 libqt6svg6 \
    fonts-noto-color-emoji; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
# Symbola would draw every emoji in black and white.
recommends=$(dpkg-deb --field "$deb" Recommends)
[[ $recommends != *fonts-symbola* ]] || fail "the package recommends fonts-symbola"

echo "== lintian"
# Errors and warnings fail; overrides shipped in the package (each with its reason) count.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian reports the package"
# apt works out what installing the file would take, and changes nothing.
apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }

echo "== layout"
root="$work/root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/kelvaro usr/libexec/kelvaro/kelvaro-app; do
    [ -x "$root/$path" ] || fail "missing program $path"
done
# Qt Network and libsecret are in the network module, loaded when first needed, not at start.
module="$root/usr/libexec/kelvaro/kelvaro-network.so"
[ -f "$module" ] || fail "missing the network module usr/libexec/kelvaro/kelvaro-network.so"
needed=$(readelf -d "$root/usr/libexec/kelvaro/kelvaro-app")
for library in libQt6Network libsecret libgio; do
    [[ $needed != *"[$library"* ]] || fail "kelvaro-app links $library, which the network module holds"
done
[ ! -e "$root/usr/bin/kelvaro-sign-simulator" ] || fail "the sign simulator is installed"
unexpected=$(find "$root/usr/bin" -mindepth 1 ! -name kelvaro)
[ -z "$unexpected" ] || fail "unexpected programs in bin: $unexpected"
desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
[ -f "$desktop" ] || fail "missing $desktop"
[ -f "$metainfo" ] || fail "missing $metainfo"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "missing the scalable icon"
[ -f "$root/usr/share/doc/kelvaro/copyright" ] || fail "missing the copyright file"
for size in 16 22 24 32 48 64 128 256 512; do
    picture="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$picture" ] || fail "missing the ${size}x${size} icon"
    file "$picture" | grep -q "PNG image data, $size x $size," || fail "$picture is not a $size x $size picture"
done
grep -qx "MimeType=x-scheme-handler/kelvaro;" "$desktop" || fail "the desktop entry does not declare the kelvaro scheme"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon"

echo "== validate"
desktop-file-validate "$desktop"
appstreamcli validate --no-net --explain "$metainfo"

echo "== start the installed kelvaro"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

link="$work/sign"
"$build_dir/tools/sign-simulator/kelvaro-sign-simulator" --link "$link" >"$work/sign.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^READY ' "$work/sign.log" && break
    sleep 0.05
done
grep -q '^READY ' "$work/sign.log" || fail "the sign simulator did not start"

state="$XDG_DATA_HOME/Kelvaro/state.plist"
# Status changes stay on this machine: Slack's address is a closed local port, and there is no
# session bus (and so no keyring) to ask.
export KELVARO_SLACK_API_URL=http://127.0.0.1:9 DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
KELVARO_SIGN_PORTS="$link" "$here/tests/support/run-under-xvfb.sh" "$root/usr/bin/kelvaro" >"$work/kelvaro.log" 2>&1 &
kelvaro_pid=$!
pids+=("$kelvaro_pid")
connected=no
for _ in $(seq 200); do
    if [ -f "$state" ] && grep -A1 '<key>isConnected</key>' "$state" | grep -q '<true/>'; then
        connected=yes
        break
    fi
    kill -0 "$kelvaro_pid" 2>/dev/null || break
    sleep 0.1
done
[ "$connected" = yes ] || { cat "$work/kelvaro.log" >&2; fail "the installed kelvaro did not connect to the simulated sign"; }
grep -q '^HELLO' "$work/sign.log" || fail "the simulated sign was not greeted"

application=$(pgrep -P "$kelvaro_pid" -x kelvaro-app || true)
[ -n "$application" ] || fail "no kelvaro-app process"

# A status change loads the network module from next to the installed application.
! grep -q kelvaro-network.so "/proc/$application/maps" || fail "the network module is loaded at start"
KELVARO_SIGN_PORTS="$link" "$root/usr/bin/kelvaro" "kelvaro://preset?name=Available" || fail "kelvaro URL failed"
loaded=no
for _ in $(seq 100); do
    grep -q "$root/usr/libexec/kelvaro/kelvaro-network.so" "/proc/$application/maps" && loaded=yes && break
    sleep 0.1
done
[ "$loaded" = yes ] || { cat "$work/kelvaro.log" >&2; fail "the installed network module was not loaded at a status change"; }

# It ends along its normal quit path.
kill -TERM $application
status=0
wait "$kelvaro_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/kelvaro.log" >&2; fail "kelvaro ended with status $status"; }
echo "package check passed"
