#!/usr/bin/env bash
# Installs the Debian packages that building and running the player need:
#   scripts/install-deps.sh            building, installing, packaging, the demo
#   scripts/install-deps.sh --tests    also everything the tests and fuzzing need
#   scripts/install-deps.sh --bench    also the players the zap benchmark compares (bench/zap)
set -euo pipefail
packages=(
  # building, the package (dpkg-shlibdeps is in build-essential's dpkg-dev)
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libcairo2-dev libx11-dev libxcb1-dev libxcb-shm0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  libpulse-dev nlohmann-json3-dev
  # the demo multiplex, made at build time
  ffmpeg fonts-dejavu-core
  # the icons, drawn at each size from desktop/quovanel.svg
  librsvg2-bin
  # running: the decoder chains' elements and the sound server
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gtk3 gstreamer1.0-pulseaudio
  gstreamer1.0-x pulseaudio pulseaudio-utils
  # ./run-demo.sh's private network namespace (scripts/test-env.sh)
  iproute2 util-linux x11-utils
)
test_packages=(
  libgtest-dev libgmock-dev libxtst-dev gstreamer1.0-tools
  clang clang-format libclang-rt-14-dev
  sox xvfb xauth xdotool imagemagick python3 python3-pil tesseract-ocr tesseract-ocr-eng
  openbox metacity mutter dbus-daemon
  # the package's and the desktop files' checks
  lintian appstream desktop-file-utils man-db
  # the peer of bench/media
  mpv
)
bench_packages=(vlc-bin vlc-plugin-base vlc-plugin-video-output mpv)
case ${1:-} in
  --tests) packages+=("${test_packages[@]}") ;;
  --bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests | --bench]" >&2; exit 2 ;;
esac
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
