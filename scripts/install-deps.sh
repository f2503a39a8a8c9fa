#!/usr/bin/env bash
# Installs the Debian packages Vandrel needs to build, run and test, and the
# ones named as arguments (scripts/test-windows.sh adds its own).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libegl-mesa0  # GL without a display: SDL's off-screen driver goes through EGL
  libbullet-dev libfreeimage-dev
  libgtest-dev libbenchmark-dev
  libassimp-dev  # vandrel-model imports other formats
  libedit-dev  # vandrel-cmd's prompt: history and completion
  xdotool libxtst-dev  # real X input in the end-to-end input test
  xvfb xauth
  python3  # data and fixture tools, the X input test
  hyperfine  # bench/startup.sh: start-up beside the reference program
  clang libclang-rt-14-dev  # the libFuzzer targets (scripts/fuzz.sh)
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
