#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Kelvaro.
# Uses apt-get directly as root, sudo otherwise. Nothing is fetched from anywhere else.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config make
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
    nlohmann-json3-dev
    libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
    libxcb1-dev libxcb-keysyms1-dev libx11-dev libx11-xcb-dev
    libgtest-dev libgmock-dev libcpp-httplib-dev
    xvfb xdotool xauth
    fonts-noto-color-emoji fonts-symbola fonts-dejavu-core
    python3
    dpkg-dev fakeroot file procps desktop-file-utils appstream
)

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
