#!/bin/bash
# Start-up to the first frame, whole process, beside the reference program
# (bare-gl, built by ../shared/peers/compare.sh's Makefile) in one hyperfine
# run with the programs interleaved, under one private X server.
#
#   bench/startup.sh [path/to/vandrel] [more vandrel commands to compare...]
#
# RUNS=n runs per command (default 30), WARMUP=n (default 3). Needs hyperfine
# (scripts/install-deps.sh), Xvfb, and the reference's sources in
# ../shared/peers/ beside the project.
set -eu
if [ -z "${DISPLAY:-}" ]; then  # no display: run again under a private X server
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
engine=$(realpath "${1:-$here/../build/bin/vandrel}")
[ $# -gt 0 ] && shift
peers=$(realpath "$here/../../shared/peers" 2>/dev/null || true)
out=${OUT:-/tmp/vandrel-peer}
if [ ! -x "$engine" ]; then
    echo "startup: no engine at $engine (build it first)" >&2
    exit 1
fi
commands=("$engine --windowed --frames 1 --tfilter 5")
for other in "$@"; do commands+=("$(realpath "$other") --windowed --frames 1 --tfilter 5"); done
if [ -n "$peers" ] && [ -d "$peers/bare-gl" ]; then
    make -s -C "$peers/bare-gl" OUT="$out" >/dev/null
    commands+=("$out/bare-gl 0 0")
else
    echo "startup: no reference sources in ../shared/peers; timing the engine alone" >&2
fi
export vblank_mode=0
hyperfine -N --runs "${RUNS:-30}" --warmup "${WARMUP:-3}" "${commands[@]}"
