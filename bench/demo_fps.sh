#!/bin/sh
# Frames per second of the demonstration in batch mode, 1200 x 800 under
# Xvfb: stereo on and off, default texture filter and filter mode 5.
#
#   bench/demo_fps.sh [path/to/vandrel] [frames]
#
# Each case runs the engine once with --frames; the engine prints the rate of
# its main loop (start-up and loading are not counted). RUNS=n repeats every
# case and keeps the best run.
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin/vandrel}
frames=${2:-600}
runs=${RUNS:-1}

if [ ! -x "$bin" ]; then
    echo "demo_fps: no engine at $bin (build it first)" >&2
    exit 1
fi

# Mono needs the engine's --mono option; without it only stereo is measured.
if "$bin" --help 2>&1 | grep -q -- '--mono'; then
    have_mono=1
else
    have_mono=0
    echo "demo_fps: engine has no --mono option; stereo only" >&2
fi

run_case() {
    best=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        line=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$bin" --windowed --frames "$frames" "$@" 2>/dev/null |
            grep -o 'fps [0-9.]*' | tail -n 1)
        fps=${line#fps }
        if [ -n "$fps" ]; then
            if [ -z "$best" ] || awk "BEGIN{exit !($fps > $best)}"; then best=$fps; fi
        fi
        i=$((i + 1))
    done
    echo "${best:-failed}"
}

printf '%-8s %-16s %10s\n' "view" "texture filter" "fps"
for view in stereo mono; do
    if [ "$view" = mono ] && [ "$have_mono" = 0 ]; then continue; fi
    for filter in default 5; do
        set --
        [ "$view" = mono ] && set -- "$@" --mono
        [ "$filter" = 5 ] && set -- "$@" --tfilter 5
        printf '%-8s %-16s %10s\n' "$view" "$filter" "$(run_case "$@")"
    done
done
