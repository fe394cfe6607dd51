#!/usr/bin/env bash
# Installs every Debian package the player, its tools and its tests need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev git
  libgtk-3-dev libcairo2-dev libx11-dev libxtst-dev libxcb1-dev libxcb-shm0-dev
  fonts-dejavu-core
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gtk3 gstreamer1.0-pulseaudio
  gstreamer1.0-tools gstreamer1.0-x libpulse-dev pulseaudio pulseaudio-utils
  libgtest-dev libgmock-dev
  nlohmann-json3-dev
  ffmpeg sox xvfb xdotool x11-utils imagemagick iproute2 util-linux python3 python3-pil openbox metacity mutter dbus-daemon xauth
  tesseract-ocr tesseract-ocr-eng
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
