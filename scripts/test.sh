#!/usr/bin/env bash
# Installs what is missing, builds Vandrel twice (normal, and with
# AddressSanitizer + UndefinedBehaviorSanitizer), warnings as errors, and
# runs every test of both builds against Mesa's software renderer under Xvfb.
# CTest runs each test suite in one process (each test still starts its own
# engine); VANDREL_TEST_EACH=1 runs every test in a process of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
xvfb=(xvfb-run -a -s "-screen 0 1600x1000x24")

cmake -S . -B build -G Ninja -DVANDREL_WERROR=ON -DVANDREL_TESTS=ON -DVANDREL_BENCH=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$jobs"
(cd build && "${xvfb[@]}" ctest --output-on-failure -j"$jobs")
# The same tests, pictures and examples with no display at all (SDL's
# off-screen driver), and a minute of commands without one: memory flat.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
(cd build && "${nodisplay[@]}" ctest --output-on-failure -j"$jobs")
# A minute is still the driver's warm-up (new shader variants, some MB);
# the fault this guards against grew by 20 MB a second.
SOAK_TOLERANCE_MB=32 SOAK_HEADLESS=1 bash scripts/soak.sh 1 build

cmake -S . -B build-asan -G Ninja -DVANDREL_WERROR=ON -DVANDREL_SANITIZE=ON \
  -DVANDREL_TESTS=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C build-asan -j"$jobs"
# The GL driver and X libraries keep allocations until exit on their own;
# leak reports from them would drown ours, so leaks are checked by the
# suppressed list only.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# LeakSanitizer's own tracer thread now and then dies at exit while the
# driver's threads wind down ("Tracer caught signal 11", a known fault of
# the tool, not a leak). A test that failed only that way runs once more;
# any other failure stands.
if ! (cd build-asan && "${xvfb[@]}" ctest --output-on-failure -j"$jobs"); then
  again=$(awk '
    / Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); tracer = 0 }
    /^Tracer caught signal/ { tracer = 1 }
    /^Test Failed\./ { print (tracer ? "again " : "fail ") name }
  ' build-asan/Testing/Temporary/LastTest.log)
  printf '%s\n' "$again" | grep -q '^fail ' && exit 1
  names=$(printf '%s\n' "$again" | sed -n 's/^again //p' | sed 's/\./\\./g' | paste -sd'|')
  [ -n "$names" ] || exit 1
  echo "test.sh: once more after LeakSanitizer's tracer fault: $names"
  (cd build-asan && "${xvfb[@]}" ctest --output-on-failure -R "^($names)\$")
fi

# A short fuzzing pass: every libFuzzer target for 30 seconds (clang build in
# build-fuzz); any crash, timeout or out-of-memory fails the run.
bash scripts/fuzz.sh 30
