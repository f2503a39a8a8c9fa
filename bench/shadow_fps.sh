#!/bin/sh
# Frames per second of the demonstration with every cube casting a stencil
# shadow, beside the plain demonstration, in one run of this script: mono,
# 1200 x 800 under Xvfb, texture filter 5 (llvmpipe stalls on the default
# anisotropic filter, which would hide the difference). Both cases raise the
# light the same way (examples/shadow_cubes.vcmd); only the shadow case makes
# the 256 shadows.
#
#   bench/shadow_fps.sh [path/to/vandrel] [frames]
#
# RUNS=n repeats every case and keeps the best run. The time spent building
# the volumes per frame is measured by vandrel_bench (BM_ShadowVolumes).
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin/vandrel}
frames=${2:-600}
runs=${RUNS:-1}
example=$here/../examples/shadow_cubes.vcmd

if [ ! -x "$bin" ]; then
    echo "shadow_fps: no engine at $bin (build it first)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The light alone, and the light with the shadows; no screenshot.
grep '^light ' "$example" >"$work/plain.vcmd"
grep -E '^(light|new cShadow|shadow) ' "$example" >"$work/shadows.vcmd"

run_case() {
    best=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        line=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$bin" --windowed --mono --size 1200x800 \
            --tfilter 5 --frames "$frames" --script "$1" 2>/dev/null | grep -o 'fps [0-9.]*' | tail -n 1)
        fps=${line#fps }
        if [ -n "$fps" ]; then
            if [ -z "$best" ] || awk "BEGIN{exit !($fps > $best)}"; then best=$fps; fi
        fi
        i=$((i + 1))
    done
    echo "${best:-failed}"
}

printf '%-24s %10s\n' "case" "fps"
printf '%-24s %10s\n' "plain demonstration" "$(run_case "$work/plain.vcmd")"
printf '%-24s %10s\n' "256 cubes with shadows" "$(run_case "$work/shadows.vcmd")"
