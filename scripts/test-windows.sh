#!/usr/bin/env bash
# The Windows build, proven under Wine on a Debian machine:
#  1. installs MinGW-w64, Wine, Xvfb, zip and unzip (apt-get), and builds the
#     Windows dependencies once (scripts/windows/build-deps.sh; later runs reuse them);
#  2. cross-builds the engine, its two tools and the test program, warnings as errors;
#  3. runs the test program's suites under Wine on a virtual display;
#  4. renders the demonstration and two examples under Wine with a fixed --seed and
#     compares each with the Linux build's picture of the same frame (at most 1 % of
#     the pixels may differ; the figure is printed);
#  5. runs a vandrel-cmd.exe script against vandrel.exe through the named file mapping,
#     then six scripts at once (windows 1, 7 and 50, every answer checked) and a missing
#     asset that leaves the queue to the next client, and ends the engine with Ctrl-C;
#  6. packs the zip (scripts/package-windows.sh), unzips it into a fresh Wine prefix and
#     runs the demonstration and an example script there with --screenshot.
#
# Suites the Windows test program leaves out (tests/CMakeLists.txt), each for the
# POSIX facility it is about:
#   CommandClient         starts the client with fork and exec and signals it; its
#                         queue is cut short through /dev/shm (step 5 runs the client)
#   SharedQueue           the POSIX shared-memory object: modes, owners, links, FIFOs,
#                         flock, bus errors (SharedQueueWindows covers the mapping)
#   SharedCommandQueueTest  the engine on that POSIX object, held and cut short
#   LinkFolders           symbolic and hard links, FIFOs and file modes at written files
#   LookupFolder          sets folder time stamps back with utimensat
#   single cases          CacheFile.FailedWriteLeavesTheOldFileWhole (a child process
#                         with a file size limit), ScreenshotNumber.AnyEntryTakesItsNumber
#                         and ScreenshotTest's two link cases (symbolic links, FIFOs),
#                         VideoDriver.ChoiceAndFailuresInOneProcess (the driver chosen
#                         by DISPLAY); TextureImage.SeparatedCmykBecomesRgb skips itself
#                         (no TIFF codec in the Windows FreeImage)
#   the command-line tests (tests/*_tests.cmake) run the programs through sh: steps
#   4 to 6 run the Windows programs instead.
# Wine draws through X, so there is no run without a display here.
#
# Figures go to standard output; VANDREL_WINDOWS_CACHE moves the dependency cache.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
now() { date +%s; }
start=$(now)
win_build=${VANDREL_WINDOWS_BUILD:-build-windows}
linux_build=build
cache=${VANDREL_WINDOWS_CACHE:-$HOME/.cache/vandrel-windows}
export WINEPREFIX=${WINEPREFIX:-$cache/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# Seeded pictures: a frame before the demonstration's cubes pile up, whose collisions
# magnify the last bit of a different maths library into other cube positions.
seed=7
demo_frames=60
example_frames=60
examples=(passes shadow_cubes)
max_share=1  # per cent of the pixels

# The Wine half runs again under one virtual display: "$0" --under-display.
under_display=0
if [ "${1:-}" = "--under-display" ]; then
  under_display=1
  start=${VANDREL_TEST_WINDOWS_START:-$start}
fi

say() { echo "test-windows: $*"; }
fail() { echo "test-windows: FAILED: $*" >&2; exit 1; }
step() { say "[$(($(now) - start)) s] $*"; }

prepare() {
# ---- 1. packages and dependencies
step "packages"
# The Linux build's packages (the reference pictures and their comparer), MinGW-w64,
# Wine, and what packs and unpacks the zip.
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 \
  zip unzip >/dev/null
step "dependencies (scripts/windows/build-deps.sh)"
prefix=$(bash scripts/windows/build-deps.sh | tail -n 1)
deps_done=$(now)

# ---- 2. the cross build
step "cross-building into $win_build"
# The toolchain is read when the build folder is made.
toolchain=()
[ -f "$win_build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
nice -n 19 cmake -S . -B "$win_build" -G Ninja "${toolchain[@]}" -DVANDREL_WINDOWS_PREFIX="$prefix" \
  -DVANDREL_WERROR=ON -DVANDREL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 19 ninja -C "$win_build" -j2
# The reference pictures' engine and the picture comparer, as scripts/test.sh builds them.
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DVANDREL_WERROR=ON -DVANDREL_TESTS=ON -DVANDREL_BENCH=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
nice -n 19 ninja -C "$linux_build" -j2 vandrel vandrel_png_check vandrel_data >/dev/null
build_done=$(now)
}

run_under_wine() {
# ---- 3. the test program's suites
step "test suites under Wine"
# Wine's server and its service processes start with the first program and would
# inherit its output (ctest then waits for that output to end): started first, and
# kept until the end.
wineserver -p
"$root/scripts/windows/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null
trap 'wineserver -k 2>/dev/null || true' EXIT
# Now and then Wine fails to start a program at all (no output, a twentieth of a
# second): a suite that fails runs once more, and one that fails twice fails the run.
(cd "$win_build" && nice -n 19 ctest -j2 --output-on-failure --repeat until-pass:2) ||
  fail "test suites under Wine"
tests_done=$(now)

wine_run() { "$root/scripts/windows/wine-run.sh" "$@"; }
# Z: is the root of the Linux file system in every Wine prefix.
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

check_png=$linux_build/bin/vandrel_png_check
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"; wineserver -k 2>/dev/null || true' EXIT

# compare NAME WIDTH HEIGHT WINDOWS.png LINUX.png
compare() {
  local name=$1 width=$2 height=$3 allowed line
  allowed=$((width * height * max_share / 100))
  [ -s "$4" ] || fail "$name: no picture from Windows"
  line=$("$check_png" "$4" "$width" "$height" --same "$5" "$allowed") ||
    fail "$name: $line (at most $allowed may differ)"
  say "picture $name: $line ($(awk -v l="$line" 'BEGIN { split(l, w, " "); printf "%.3f", 100 * w[1] / w[3] }') %)"
}

# ---- 4. pictures against Linux
step "pictures: the demonstration and ${examples[*]} (seed $seed)"
render_args=(--windowed --size 600x400 --mono --seed "$seed")
stereo_args=(--windowed --size 600x400 --seed "$seed")
linux_engine() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$linux_build/bin/vandrel" "$@" >/dev/null 2>&1; }
windows_engine() { (cd "$win_build/bin" && wine_run ./vandrel.exe "$@" >/dev/null 2>&1); }
linux_engine "${render_args[@]}" --frames "$demo_frames" --screenshot "$pictures/demo-linux.png"
windows_engine "${render_args[@]}" --frames "$demo_frames" \
  --screenshot "$(windows_path "$pictures/demo-windows.png")" || fail "the demonstration under Wine"
compare demonstration 600 400 "$pictures/demo-windows.png" "$pictures/demo-linux.png"
for example in "${examples[@]}"; do
  script=examples/$example.vcmd
  linux_engine "${render_args[@]}" --frames "$example_frames" --script "$script" \
    --screenshot "$pictures/$example-linux.png"
  windows_engine "${render_args[@]}" --frames "$example_frames" \
    --script "$(windows_path "$script")" --screenshot "$(windows_path "$pictures/$example-windows.png")" ||
    fail "$example under Wine"
  compare "$example" 600 400 "$pictures/$example-windows.png" "$pictures/$example-linux.png"
done

# ---- 5. vandrel-cmd.exe and vandrel.exe through the named file mapping
step "vandrel-cmd.exe against vandrel.exe through the file mapping"
queue=winq$$
(cd "$win_build/bin" && exec "$root/scripts/windows/wine-run.sh" ./vandrel.exe --windowed \
  --size 320x200 --mono --queue "$queue" >"$pictures/engine.out" 2>"$pictures/engine.err") &
engine=$!
client() { (cd "$win_build/bin" && wine_run ./vandrel-cmd.exe -q "$queue" "$@"); }
ready=0
for _ in $(seq 1 150); do
  if client -t 2 status cObject 0 >/dev/null 2>&1; then ready=1; break; fi
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.2
done
[ $ready = 1 ] || { cat "$pictures/engine.err" >&2; fail "the engine did not serve queue $queue"; }
cat > "$pictures/commands.vcmd" <<'EOF'
# The demonstration holds objects 0 to 258 and light 0: the cube loaded next
# is 259, the light made next 1.
load cube
object position 259 0 100 0
status cObjPY 259
new cLight -1
status cLight 0
EOF
answers=$(client -f "$(windows_path "$pictures/commands.vcmd")" | tr -d '\r' | tr '\n' ' ')
[ "$answers" = "259 0 100 1 1 " ] || fail "the script's answers were \"$answers\", not \"259 0 100 1 1 \""
say "script answers: $answers"
# Producers at once through the mapping, as tests/queue_load_test.py runs them on
# Linux: each its own cube, a height unique to producer and round read back, and a
# turn of the camera by a degree, which shows in the total when a command runs twice.
load_windows=(1 7 50)
load_producers=6
load_rounds=100
client -t 30 scene setspin 0 0 >/dev/null || fail "scene setspin"
for p in $(seq 0 $((load_producers - 1))); do
  awk -v p="$p" -v rounds=$load_rounds -v want="$pictures/producer$p.want" 'BEGIN {
    print "cube = load cube"
    for (r = 0; r < rounds; r++) {
      y = 10000 * (p + 1) + r
      printf "object position $cube 0 %d 0\nstatus cObjPY $cube\nscene spincam 1 0\n", y
      printf "0\n%d\n0\n", y > want
    }
  }' >"$pictures/producer$p.vcmd"
done
load_pids=()
load_start=$(now)
for p in $(seq 0 $((load_producers - 1))); do
  client -t 30 -j "${load_windows[p % 3]}" -f "$(windows_path "$pictures/producer$p.vcmd")" \
    >"$pictures/producer$p.out" 2>"$pictures/producer$p.err" &
  load_pids+=($!)
done
load_wrong=0
load_commands=0
for p in $(seq 0 $((load_producers - 1))); do
  status=0
  wait "${load_pids[p]}" || status=$?
  [ $status = 0 ] || { cat "$pictures/producer$p.err" >&2
    fail "producer $p (window ${load_windows[p % 3]}) ended with status $status"; }
  tr -d '\r' <"$pictures/producer$p.out" >"$pictures/producer$p.got"
  wrong=$(tail -n +2 "$pictures/producer$p.got" | paste -d ' ' - "$pictures/producer$p.want" |
    awk '$1 != $2 { n++ } END { print n + 0 }')
  load_wrong=$((load_wrong + wrong))
  load_commands=$((load_commands + $(wc -l <"$pictures/producer$p.want") + 1))
  [ "$wrong" = 0 ] || say "producer $p: $wrong answers wrong or missing"
done
cubes=$(head -qn 1 "$pictures"/producer*.got | sort -u | wc -l)
turn=$(client status cCamRY | tr -d '\r')
say "queue load: $load_producers producers (windows ${load_windows[*]}), $load_commands commands," \
  "wrong answers $load_wrong, $(($(now) - load_start)) s"
[ $load_wrong = 0 ] || fail "producers through the mapping got wrong answers"
[ "$cubes" = $load_producers ] || fail "$load_producers producers were answered $cubes different cubes"
[ "$turn" = $((-load_producers * load_rounds)) ] ||
  fail "the camera turned $((-turn)) degrees, not $((load_producers * load_rounds)): a command ran twice or never"
# A missing asset from one client leaves the queue to the next.
if client load nosuchmodel >/dev/null 2>"$pictures/missing.err"; then fail "load nosuchmodel succeeded"; fi
grep -q "load: nothing named nosuchmodel in the data folder" "$pictures/missing.err" ||
  { cat "$pictures/missing.err" >&2; fail "the client did not say the asset was missing"; }
[ "$(client -t 30 status cObject 0 | tr -d '\r')" = 1 ] || fail "the queue stopped after a missing asset"
# A second engine on the name is refused while the first one lives.
if (cd "$win_build/bin" && wine_run ./vandrel.exe --windowed --size 320x200 --queue "$queue" \
      --frames 5 >/dev/null 2>"$pictures/second.err"); then
  fail "a second engine took the live queue $queue"
fi
grep -q "queue $queue is in use by process" "$pictures/second.err" || fail "the second engine did not say why"
# Ctrl-C: Wine hands SIGINT to the program as the console's Ctrl-C.
kill -INT "$engine"
status=0
wait "$engine" || status=$?
[ $status = 0 ] || { cat "$pictures/engine.err" >&2; fail "the engine ended with status $status after Ctrl-C"; }
if client status cObject 0 >/dev/null 2>"$pictures/gone.err"; then fail "the queue outlived its engine"; fi
grep -q "no engine serves command queue \"$queue\"" "$pictures/gone.err" || fail "the client did not say the engine had gone"
say "queue $queue: answers checked, a second engine refused, Ctrl-C ended the engine, the name went with it"

# ---- 6. the zip in a fresh Wine prefix
step "the zip (scripts/package-windows.sh) in a fresh Wine prefix"
bash scripts/package-windows.sh "$win_build" "$pictures/vandrel-windows.zip" >/dev/null
unpacked=$pictures/unzipped
unzip -q "$pictures/vandrel-windows.zip" -d "$unpacked"
fresh=$(mktemp -d)
trap 'rm -rf "$pictures" "$fresh"; wineserver -k 2>/dev/null || true' EXIT
(
  export WINEPREFIX=$fresh/prefix
  export WINEDLLOVERRIDES=mscoree,mshtml=
  wine wineboot --init >/dev/null 2>&1
  cd "$unpacked/vandrel-windows"
  wine ./vandrel.exe "${stereo_args[@]}" --frames "$demo_frames" --screenshot >/dev/null 2>"$pictures/zip-demo.err" ||
    { cat "$pictures/zip-demo.err" >&2; exit 1; }
  wine ./vandrel.exe "${render_args[@]}" --frames "$example_frames" --script 'examples\lit_scene.vcmd' \
    --screenshot 'lit_scene.png' >/dev/null 2>"$pictures/zip-example.err" ||
    { cat "$pictures/zip-example.err" >&2; exit 1; }
  wineserver --wait
) || fail "the unzipped programs in a fresh Wine prefix"
# Not blank: each half shows the background with the demonstration's cubes over it;
# and the same frame as on Linux.
shot=$unpacked/vandrel-windows/Data/screen1.png
[ -s "$shot" ] || fail "the demonstration's screenshot is not at Data\\screen1.png"
"$check_png" "$shot" 600 400 >"$pictures/zip-demo.check" ||
  { cat "$pictures/zip-demo.check" >&2; fail "the demonstration's screenshot from the zip is blank"; }
linux_engine "${stereo_args[@]}" --frames "$demo_frames" --screenshot "$pictures/stereo-linux.png"
compare "zip: demonstration, stereo" 600 400 "$shot" "$pictures/stereo-linux.png"
linux_engine "${render_args[@]}" --frames "$example_frames" --script examples/lit_scene.vcmd \
  --screenshot "$pictures/lit_scene-linux.png"
[ -s "$unpacked/vandrel-windows/lit_scene.png" ] || fail "lit_scene.png was not written"
compare "zip: lit_scene" 600 400 "$unpacked/vandrel-windows/lit_scene.png" "$pictures/lit_scene-linux.png"

say "suites under Wine $((tests_done - suites_start)) s, pictures, queue and zip $(($(now) - tests_done)) s"
}

if [ $under_display = 1 ]; then
  prefix=$(bash scripts/windows/build-deps.sh --prefix)
  suites_start=$(now)
  run_under_wine
  exit 0
fi
prepare
# Everything Wine runs shares one virtual display (Wine draws through X).
VANDREL_TEST_WINDOWS_START=$start xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" --under-display
say "passed in $(($(now) - start)) s: dependencies $((deps_done - start)) s, builds $((build_done - deps_done)) s, Wine runs $(($(now) - build_done)) s"
