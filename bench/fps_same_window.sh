#!/bin/bash
# Frame rate of the demonstration beside the reference program (bare-gl from
# ../shared/peers, built with its Makefile) over the same stretch of the
# simulation: both counted from their first frame for the same number of
# seconds, interleaved, under one private X server, 1200 x 800, filter mode 5.
# The cubes fall into view in the first seconds and spread out later, so a
# rate counted over another stretch of the run is not comparable.
#
#   bench/fps_same_window.sh [path/to/vandrel]
#
# FRAMES=n frames per engine run (default 720), RUNS=n pairs per view
# (default 5). Prints the medians and their ratio, mono and stereo.
set -eu
if [ -z "${DISPLAY:-}" ]; then  # no display: run again under a private X server
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
engine=$(realpath "${1:-$here/../build/bin/vandrel}")
peers=$(realpath "$here/../../shared/peers" 2>/dev/null || true)
out=${OUT:-/tmp/vandrel-peer}
frames=${FRAMES:-720}
runs=${RUNS:-5}
if [ ! -x "$engine" ]; then
    echo "fps_same_window: no engine at $engine (build it first)" >&2
    exit 1
fi
if [ -z "$peers" ] || [ ! -d "$peers/bare-gl" ]; then
    echo "fps_same_window: no reference sources in ../shared/peers" >&2
    exit 1
fi
make -s -C "$peers/bare-gl" OUT="$out" >/dev/null
export vblank_mode=0

median() { sort -g | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }

for view in mono stereo; do
    mode=()
    stereo=0
    if [ "$view" = mono ]; then mode=(--mono); else stereo=1; fi
    ours=()
    theirs=()
    for _ in $(seq "$runs"); do
        # The engine prints "frames N, seconds S, fps F" for its main loop.
        line=$("$engine" --windowed --frames "$frames" --tfilter 5 "${mode[@]}" 2>/dev/null |
            grep -o 'seconds [0-9.]*, fps [0-9.]*' | tail -n 1)
        seconds=$(echo "$line" | sed 's/seconds \([0-9.]*\),.*/\1/')
        ours+=("$(echo "$line" | sed 's/.*fps //')")
        # The reference over as many seconds, counted from its first frame.
        theirs+=("$("$out/bare-gl" "$seconds" 0 "$stereo" 2>/dev/null |
            sed -n 's/^fps=\([0-9.]*\).*/\1/p')")
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    t=$(printf '%s\n' "${theirs[@]}" | median)
    printf '%-7s vandrel %s fps, reference %s fps, ratio %.2f   (runs: %s | %s)\n' "$view:" "$o" "$t" \
        "$(awk "BEGIN{print $o/$t}")" "${ours[*]}" "${theirs[*]}"
done
