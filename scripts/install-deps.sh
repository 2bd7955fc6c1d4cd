#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and run Kelvaro; with --for-tests also those that
# only the tests need. Uses apt-get directly as root, sudo otherwise. Nothing is fetched from
# anywhere else.
#
# usage: install-deps.sh [--for-tests]
set -euo pipefail

for_tests=0
case "${1:-}" in
"") ;;
--for-tests) for_tests=1 ;;
*)
    echo "usage: $0 [--for-tests]" >&2
    exit 2
    ;;
esac

packages=(
    cmake ninja-build g++ pkg-config make
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
    nlohmann-json3-dev
    libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
    libxcb1-dev libxcb-keysyms1-dev libx11-dev libx11-xcb-dev
    libgtest-dev libgmock-dev libcpp-httplib-dev
    xvfb xdotool xauth
    fonts-noto-color-emoji fonts-dejavu-core
    xdg-utils
    python3 unicode-data
    dpkg-dev fakeroot file procps desktop-file-utils appstream
)

# Symbola draws every emoji in black and white, so only the tests install it (the tile tests draw
# with it); once it is installed the application draws its tiles with it too. The sanitizer build
# is made with clang, so that both compilers build every change. at-spi2-core is the desktop's
# accessibility bus, over which a test reads the windows as a screen reader does. A headless weston
# with XWayland and Qt's Wayland platform make the Wayland desktop that the program is tested on;
# lintian checks the package. openbox is the window manager under which the first launch's windows
# are tested, since which window is active is a window manager's decision.
test_packages=(
    fonts-symbola at-spi2-core openbox
    clang libclang-rt-14-dev
    weston xwayland qt6-wayland
    lintian
)
if [ "$for_tests" -eq 1 ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
