#!/bin/sh
# Time of one "calc" of the radiosity example room (472 faces, lightmaps of
# 128 texels, views of 64 x 64) at subdivision depth 1, 2 and 3, as the
# engine reports it on its last progress line. Each case runs a copy of the
# engine in a scratch folder with its own copy of the data, save mode off.
#
#   bench/radiosity_bench.sh [path/to/vandrel] [depths...]
#
# Run it under Xvfb (xvfb-run -a sh bench/radiosity_bench.sh). RUNS=n
# repeats every case and keeps the best run.
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin/vandrel}
[ $# -gt 0 ] && shift
depths=${*:-1 2 3}
runs=${RUNS:-1}
example=$here/../examples/radiosity_calc.vcmd

if [ ! -x "$bin" ]; then
    echo "radiosity_bench: no engine at $bin (build it first)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/vandrel" && cp -r "$(dirname "$bin")/Data" "$work/Data" || exit 1

for depth in $depths; do
    sed -e "s/^radio calc.*/radio savemode 0\nradio polydiv $depth\nradio calc/" "$example" \
        >"$work/depth$depth.vcmd"
    best=""
    i=0
    while [ $i -lt "$runs" ]; do
        line=$("$work/vandrel" --windowed --size 600x400 --mono --frames 2 \
            --script "$work/depth$depth.vcmd" 2>/dev/null | grep '^radiosity: .* faces, ' | tail -1)
        seconds=$(printf '%s' "$line" | sed -n 's/.* faces, \([0-9.]*\) s,.*/\1/p')
        if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ]; then best=$seconds; fi
        i=$((i + 1))
    done
    views=$((472 * ((1 << (2 * depth)) - 1)))
    echo "depth $depth: $views views, $best s"
done
