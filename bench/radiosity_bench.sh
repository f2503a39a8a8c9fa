#!/bin/sh
# Time of one "calc" of the radiosity example room (472 faces, lightmaps of
# 128 texels, views of 64 x 64) at subdivision depth 1, 2 and 3, as the
# engine reports it on its last progress line. Each case runs a copy of the
# engine in a scratch folder with its own copy of the data, save mode off.
#
#   bench/radiosity_bench.sh [path/to/vandrel ...] [depths...]
#
# Several engines (say an older build beside this one) are run in turn,
# case by case, so that each sees the same machine load; the first is the
# one the others are compared with. Run it under Xvfb (xvfb-run -a sh
# bench/radiosity_bench.sh). RUNS=n repeats every case and keeps the best
# run of each engine.
set -u

here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-1}
example=$here/../examples/radiosity_calc.vcmd

engines=""
depths=""
for arg in "$@"; do
    case $arg in
        [0-9]) depths="$depths $arg" ;;
        *) engines="$engines $arg" ;;
    esac
done
[ -n "$engines" ] || engines=$here/../build/bin/vandrel
[ -n "$depths" ] || depths="1 2 3"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=0
for bin in $engines; do
    if [ ! -x "$bin" ]; then
        echo "radiosity_bench: no engine at $bin (build it first)" >&2
        exit 1
    fi
    n=$((n + 1))
    mkdir "$work/e$n" && cp "$bin" "$work/e$n/vandrel" && cp -r "$(dirname "$bin")/Data" "$work/e$n/Data" ||
        exit 1
done
count=$n

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for depth in $depths; do
    sed -e "s/^radio calc.*/radio savemode 0\nradio polydiv $depth\nradio calc/" "$example" \
        >"$work/depth$depth.vcmd"
    i=0
    while [ $i -lt "$count" ]; do i=$((i + 1)); eval "best$i=''"; done
    r=0
    while [ $r -lt "$runs" ]; do
        i=0
        while [ $i -lt "$count" ]; do
            i=$((i + 1))
            line=$("$work/e$i/vandrel" --windowed --size 600x400 --mono --frames 2 \
                --script "$work/depth$depth.vcmd" 2>/dev/null | grep '^radiosity: .* faces, ' | tail -1)
            seconds=$(printf '%s' "$line" | sed -n 's/.* faces, \([0-9.]*\) s,.*/\1/p')
            eval "best=\$best$i"
            if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ]; then
                eval "best$i=$seconds"
            fi
        done
        r=$((r + 1))
    done
    views=$((472 * ((1 << (2 * depth)) - 1)))
    out="depth $depth: $views views,"
    i=0
    while [ $i -lt "$count" ]; do
        i=$((i + 1))
        eval "best=\$best$i"
        out="$out $best s"
        if [ $i -gt 1 ] && [ "$(echo "$best > 0" | bc)" = 1 ]; then
            out="$out ($(echo "scale=1; $best1 / $best" | bc) x faster)"
        fi
    done
    echo "$out"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
