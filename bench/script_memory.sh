#!/bin/sh
# Peak resident memory of the engine with the largest script it takes
# (16 MB) of the shortest command lines ("0 a", 4,194,304 of them), one
# frame, beside the same run without a script (/usr/bin/time -v).
#
#   bench/script_memory.sh [path/to/vandrel]
#
# Needs no display: without DISPLAY the engine draws off screen.
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin/vandrel}

if [ ! -x "$bin" ] || [ ! -x /usr/bin/time ]; then
    echo "script_memory: needs an engine at $bin and /usr/bin/time" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -c 'import sys; sys.stdout.write("0 a\n" * (4 << 20))' >"$work/short_lines.vcmd" || exit 1

peak() {
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -v "$bin" --windowed --size 64x64 --mono \
        --frames 1 "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo "no script: $(peak) kB"
echo "16 MB script of 4,194,304 short lines: $(peak --script "$work/short_lines.vcmd") kB"
