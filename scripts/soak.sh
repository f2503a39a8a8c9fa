#!/usr/bin/env bash
# Soak test: runs the demonstration headless with its command queue open
# while tools/soak_commands.py posts random valid commands through
# vandrel-cmd, samples the engine's resident memory every few seconds, and
# fails when memory kept growing (judged in a normal build), when the engine
# or the producer failed, or when a sanitizer reports anything (in a
# sanitizer build, leaks at the engine's exit included).
#
#   scripts/soak.sh [minutes] [build-folder]     (defaults: 10, build)
#
# SOAK_SEED fixes the producer's random seed; SOAK_ONLY limits it to some
# of its actions (e.g. "load_object,particles"); SOAK_TOLERANCE_MB (default
# 8) is the growth allowed between the first and last thirds of the second
# half (the first half is warm-up; see tools/soak_commands.py judge).
# SOAK_HEADLESS=1 runs the engine with no display at all (SDL's off-screen
# driver) instead of under an X server.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
root=$PWD

minutes=${1:-10}
build=${2:-build}
case $minutes in
  '' | *[!0-9.]* | .*) echo "usage: scripts/soak.sh [minutes] [build-folder]" >&2; exit 2 ;;
esac
case $build in
  /*) bin=$build/bin ;;
  *) bin=$root/$build/bin ;;
esac
for exe in vandrel vandrel-cmd; do
  [ -x "$bin/$exe" ] || { echo "soak: no $bin/$exe (build it first)" >&2; exit 2; }
done

# An X server of our own unless one was given, or none at all.
headless=()
if [ -n "${SOAK_HEADLESS:-}" ]; then
  headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
elif [ -z "${DISPLAY:-}" ] && [ -z "${SOAK_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "soak: needs xvfb-run or a DISPLAY" >&2; exit 2; }
  SOAK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

sanitized=0
if grep -q '^VANDREL_SANITIZE:BOOL=ON' "$bin/../CMakeCache.txt" 2>/dev/null; then
  sanitized=1
  # The same leak rules as the tests: the driver's and X's own allocations
  # are suppressed, ours are reported.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  # Mesa unloads its GL and EGL drivers with the last context; kept loaded,
  # what they keep until exit still carries their names for the suppressions.
  pin=$(find /usr/lib /usr/lib64 -path '*/dri/swrast_dri.so' 2>/dev/null | head -n 1)
  asan=$(ldd "$bin/vandrel" | awk '/libasan/ {print $3}')
  if [ -n "$pin" ] && [ -n "$asan" ]; then
    export SOAK_PRELOAD="$asan:$pin:libEGL.so.1:libEGL_mesa.so.0"
  fi
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/vandrel-soak.XXXXXX")
queue="soak$$"
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
echo "soak: $minutes min on $bin${SOAK_HEADLESS:+ without a display} (queue $queue, files in $out)"

LD_PRELOAD=${SOAK_PRELOAD:-${LD_PRELOAD:-}} "${headless[@]}" "$bin/vandrel" --windowed --size 800x600 --mono \
  --queue "$queue" >"$out/engine.out" 2>"$out/engine.err" &
engine=$!
producer=
stop_engine() {
  [ -n "$producer" ] && kill -TERM "$producer" 2>/dev/null
  kill -TERM "$engine" 2>/dev/null
  wait "$engine" 2>/dev/null
}
trap 'stop_engine; exit 130' INT TERM

tries=0
until "$bin/vandrel-cmd" -q "$queue" -t 2 status cObject 0 >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -ge 300 ] || ! kill -0 "$engine" 2>/dev/null; then
    echo "soak: the engine did not answer" >&2
    stop_engine; cat "$out/engine.err" >&2; exit 1
  fi
  sleep 0.2
done

python3 "$root/tools/soak_commands.py" post --cmd "$bin/vandrel-cmd" --queue "$queue" \
  --seconds "$seconds" ${SOAK_SEED:+--seed "$SOAK_SEED"} ${SOAK_ONLY:+--only "$SOAK_ONLY"} \
  >"$out/producer.out" 2>&1 &
producer=$!

# "seconds VmRSS RssAnon" (kB) every 5 s while the producer runs. The
# judgement is on RssAnon, what the process allocated: the file pages in
# VmRSS (the GL driver's code) come and go with the machine's page cache.
start=$(date +%s)
while kill -0 "$producer" 2>/dev/null; do
  sample=$(awk '/^VmRSS:/ {rss = $2} /^RssAnon:/ {anon = $2} END {print rss, anon}' \
    "/proc/$engine/status" 2>/dev/null) || break
  [ -n "${sample% }" ] || break
  echo "$(($(date +%s) - start)) $sample" >>"$out/rss.txt"
  sleep 5
done
wait "$producer"
producer_rc=$?
cat "$out/producer.out"

kill -TERM "$engine" 2>/dev/null
wait "$engine"
engine_rc=$?

failed=0
if [ $producer_rc -ne 0 ]; then
  echo "soak: FAILED: the producer ended with status $producer_rc"
  failed=1
fi
if [ $engine_rc -ne 0 ]; then
  echo "soak: FAILED: the engine ended with status $engine_rc"
  failed=1
fi
if grep -E -q 'ERROR: (Leak|Address)Sanitizer|runtime error:|SUMMARY: ' "$out/engine.err"; then
  echo "soak: FAILED: sanitizer report in $out/engine.err"
  grep -E -A12 'ERROR: |runtime error:' "$out/engine.err" | head -n 60
  failed=1
fi
if grep -q 'script error' "$out/engine.out"; then
  echo "soak: FAILED: the engine stopped its queue:"
  grep -A1 'script error' "$out/engine.out"
  failed=1
fi
if [ $sanitized -eq 1 ]; then
  # The sanitizer's allocator holds freed memory back (quarantine, size
  # classes): memory is judged in a normal build, shown here.
  python3 "$root/tools/soak_commands.py" judge "$out/rss.txt" \
    --tolerance-mb "${SOAK_TOLERANCE_MB:-8}" | grep -v '^soak: \(flat\|KEPT\)'
  echo "soak: memory not judged in a sanitizer build"
else
  python3 "$root/tools/soak_commands.py" judge "$out/rss.txt" \
    --tolerance-mb "${SOAK_TOLERANCE_MB:-8}" || failed=1
fi
[ $sanitized -eq 1 ] && [ $failed -eq 0 ] && echo "soak: no sanitizer report at exit"
if [ $failed -eq 0 ]; then
  echo "soak: passed"
else
  echo "soak: files kept in $out"
fi
exit $failed
