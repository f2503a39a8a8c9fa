#!/bin/bash
# A 1,000-command script posted by vandrel-cmd to the demonstration at
# 1200 x 800, one command at a time (-j 1) and pipelined (-j 25 and -j 50):
# the engine drains its queue once a frame, so the drains a script takes
# are the frames it costs.
#
#   bench/pipeline_bench.sh [build/bin]
#
# Runs under whatever display there is (none: SDL's off-screen driver).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../build/bin}")
name=pipeline-bench-$$
script=$(mktemp /tmp/vandrel-pipeline-XXXXXX.vcmd)
trap 'kill $engine 2>/dev/null || true; rm -f "$script"' EXIT

# Objects 3.. are the demonstration's cubes: move, colour and read back.
for i in $(seq 0 249); do
    cube=$((3 + i))
    echo "object position $cube $((i % 50 * 8 - 200)) 150 $((i / 50 * 40 - 100))"
    echo "object diffuse $cube 0.$((i % 9 + 1)) 0.5 0.5"
    echo "object rotation $cube 0 $((i % 360)) 0"
    echo "status cObjPY $cube"
done > "$script"

"$bin/vandrel" --windowed --size 1200x800 --mono --seed 1 --queue "$name" >/dev/null 2>&1 &
engine=$!
for _ in $(seq 100); do
    "$bin/vandrel-cmd" -q "$name" -t 1 status keystate >/dev/null 2>&1 && break
    sleep 0.1
done
printf '%-8s %10s %10s %10s\n' "-j" "commands" "frames" "seconds"
for j in 1 25 50 1 25 50; do
    stats=$("$bin/vandrel-cmd" -q "$name" -t 30 -j $j --stats -f "$script" 2>&1 >/dev/null | tail -1)
    # "...: 1000 commands, 712 engine drains, 8.120 s"
    read -r commands drains seconds <<<"$(echo "$stats" | sed -E 's/.*: ([0-9]+) commands, ([0-9]+) engine drains, ([0-9.]+) s/\1 \2 \3/')"
    printf '%-8s %10s %10s %10s\n' "$j" "$commands" "$drains" "$seconds"
done
