#!/usr/bin/env bash
# Installs what is missing, builds Vandrel and runs the demonstration.
# With a display it opens the full-screen window (Escape closes it).
# Without one the engine draws off screen by itself (no Xvfb needed): it
# runs 300 frames in batch mode and saves a screenshot into build/bin/Data/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The same configuration as scripts/test.sh, which shares the folder: a
# setting changed here would stay in its cache.
cmake -S . -B build -G Ninja >/dev/null
ninja -C build vandrel

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/vandrel "$@"
fi

# Software GL off screen: the trilinear filter (mode 5) instead of the
# anisotropic default, which this rasteriser draws many times slower.
echo "No display: drawing 300 frames off screen in a 1200 x 800 window (texture filter 5)."
build/bin/vandrel --windowed --frames 300 --screenshot --tfilter 5 "$@"
shot=$(ls -t build/bin/Data/screen*.png 2>/dev/null | head -n 1 || true)
if [ -n "$shot" ]; then
  echo "Screenshot of the last frame: $shot"
fi
