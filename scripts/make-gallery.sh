#!/usr/bin/env bash
# Remakes the gallery: each examples/NAME.vcmd run as the command line at
# its top gives, seeded (--seed 1 unless the line has a seed) and at
# 600 x 400 unless it names a size, with no display, its last frame written
# to examples/NAME.png. Seeded, the pictures come out the same on any
# machine, with or without a display.
#   bash scripts/make-gallery.sh [BUILD]          (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin/vandrel
test -x "$bin" || { echo "make-gallery: no $bin: build first" >&2; exit 1; }
for script in examples/*.vcmd; do
  name=$(basename "$script" .vcmd)
  line=$(grep -m1 -o 'build/bin/vandrel .*' "$script") ||
    { echo "make-gallery: $script gives no command line" >&2; exit 1; }
  read -r -a words <<<"${line#build/bin/vandrel }"
  args=()
  for word in "${words[@]}"; do
    # The screenshot goes to the gallery's file, given last.
    [ "$word" = --screenshot ] || args+=("$word")
  done
  [[ " ${args[*]} " == *" --seed "* ]] || args=(--seed 1 "${args[@]}")
  [[ " ${args[*]} " == *" --size "* ]] || args=(--size 600x400 "${args[@]}")
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    "$bin" "${args[@]}" --screenshot "examples/$name.png" >/dev/null 2>&1 ||
    { echo "make-gallery: $name failed" >&2; exit 1; }
  echo "examples/$name.png"
done
