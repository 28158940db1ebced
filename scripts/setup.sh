#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and benchmarks need. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  clang libclang-rt-dev llvm valgrind
  python3 python3-dev pybind11-dev python3-pytest python3-pytest-xdist python3-pytest-forked
  libglm-dev libsdl2-dev libsdl2-image-dev libjpeg-dev libtiff-dev libimgui-dev libstb-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgtest-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fonts-cantarell fonts-noto-core libfreetype-dev
  xvfb xauth xdotool x11-apps faketime
  python3-pygame python3-pyglet python3-moderngl python3-numpy
  python3-mypy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
