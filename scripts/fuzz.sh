#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs each for the given
# number of seconds (default 60), one after the other. Seeds come from
# tests/fuzz/corpus/<target>/ (made by tools/make_fuzz_corpus.py); inputs the
# fuzzer finds go to build-fuzz/fuzz/<target>/corpus/ and any crashing,
# slow or memory-hungry input to build-fuzz/fuzz/<target>/. Exits non-zero
# when any target crashed, timed out or ran out of memory.
#   scripts/fuzz.sh [seconds]                   every target
#   FUZZ_TARGETS="obj font" scripts/fuzz.sh 600  some of them
# Reproduce a finding: build-fuzz/bin/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
read -r -a targets <<<"${FUZZ_TARGETS:-obj cache 3ds font image command}"
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DVANDREL_FUZZ=ON -DVANDREL_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j"${FUZZ_JOBS:-$(nproc)}" "${targets[@]/#/fuzz_}" vandrel_data

# Leaks count as findings; the GL driver's own allocations are suppressed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
for target in "${targets[@]}"; do
  work="$build/fuzz/$target"
  mkdir -p "$work/corpus"
  run=("$PWD/$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048
       -print_final_stats=1 -artifact_prefix="$PWD/$work/" "$PWD/$work/corpus"
       "$PWD/tests/fuzz/corpus/$target")
  # The dispatcher target draws: it needs a display (Mesa's software
  # renderer under Xvfb).
  if [ "$target" = command ] && [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}")
  fi
  echo "fuzz_$target: ${seconds}s" >&2
  # The engine finds its data folder beside the executable.
  if (cd "$build/bin" && "${run[@]}") >"$work/log.txt" 2>&1; then
    grep -E "^stat::number_of_executed_units" "$work/log.txt" | sed "s/^/fuzz_$target /" >&2 || true
  else
    failed+=("$target")
    tail -n 60 "$work/log.txt" >&2
    echo "fuzz_$target FAILED: see $work/log.txt and the crash-*, timeout-*, oom-* files in $work/" >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
