#!/usr/bin/env bash
# Proves the Windows toolchain and the dependency prefix that build-deps.sh made:
# cross-compiles the programs in check/, runs them under Wine on a virtual display and
# exits 0 only when the GL window read back the right colour, the named file mapping was
# shared, and the library tests passed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${VANDREL_WINDOWS_CACHE:-$HOME/.cache/vandrel-windows}
prefix=${VANDREL_WINDOWS_PREFIX:-$("$here/build-deps.sh" --prefix)}
build=$cache/check-build

fail() { echo "check-toolchain: $*" >&2; exit 1; }

# The second half runs inside the virtual display that the first half starts.
if [ "${1:-}" = "--run" ]; then
  echo "== gl_window_check.exe"
  status=0
  "$here/wine-run.sh" "$build/gl_window_check.exe" || status=1
  if [ $status = 0 ]; then
    echo "== deps_check.exe"
    "$here/wine-run.sh" "$build/deps_check.exe" --gtest_brief=1 || status=2
  fi
  if [ $status = 0 ]; then
    # Once more through ctest, as the engine's tests will run: the toolchain file makes
    # Wine their emulator.
    echo "== ctest"
    (cd "$build" && ctest --output-on-failure) || status=3
  fi
  # Let Wine's server leave before the display goes, or it reports a broken X connection.
  wineserver --wait 2>/dev/null || true
  exit $status
fi

[ -d "$prefix/stamps" ] || fail "no dependencies at $prefix: run scripts/windows/build-deps.sh first"
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (apt-get install xvfb xauth)"
# Made before the build: listing the tests at build time already starts Wine.
"$here/wine-run.sh"

nice -n 19 cmake -S "$here/check" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVANDREL_WINDOWS_PREFIX="$prefix" \
  >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "configuring the check programs failed"; }
nice -n 19 cmake --build "$build" -j 2 >>"$build.log" 2>&1 ||
  { tail -n 40 "$build.log" >&2; fail "building the check programs failed (log: $build.log)"; }

# Wine draws through X, so even the window check needs a display; -a picks a free one.
export WINEPREFIX=${WINEPREFIX:-$cache/wine-prefix}
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --run || status=$?
case $status in
  0) echo "check-toolchain: passed" ;;
  1) fail "the GL window check failed" ;;
  2) fail "the library checks failed" ;;
  *) fail "ctest through the Wine emulator failed" ;;
esac
