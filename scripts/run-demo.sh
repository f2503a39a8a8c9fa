#!/usr/bin/env bash
# Installs what is missing, builds Vandrel and runs the demonstration.
# With a display it opens the full-screen window (Escape closes it).
# Without one it runs a few seconds under Xvfb in batch mode and saves a
# screenshot into build/bin/Data/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF >/dev/null
ninja -C build vandrel

if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/vandrel "$@"
fi

# Software GL under Xvfb: the trilinear filter (mode 5) instead of the
# anisotropic default, which this rasteriser draws many times slower.
echo "No display: running 300 frames under Xvfb in a 1200 x 800 window (texture filter 5)."
xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/vandrel --windowed --frames 300 --screenshot --tfilter 5 "$@"
shot=$(ls -t build/bin/Data/screen*.png 2>/dev/null | head -n 1 || true)
if [ -n "$shot" ]; then
  echo "Screenshot of the last frame: $shot"
fi
