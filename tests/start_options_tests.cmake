# The start-up options for programs and users: a data folder of one's own
# (--data), an empty scene (--empty) and a batch run that ends after its
# script (--after-script).

# A user folder beside the shipped Data/: its own model and texture, found
# before shipped ones of the same name (the quad "radroom" is an OBJ, the
# shipped one a cache file); shipped assets, the font and the programs
# still load; the screenshot goes into it; names leaving it are refused.
vandrel_command_line_test(UserDataFolder [=[
  cp -r Data "$2/Data" && rm -f "$2"/Data/screen*.png || exit 1
  user="$2/user"
  mkdir "$user" || exit 1
  # The texture: a green picture, written by the engine itself.
  printf 'scene color 0 1 0\n' >"$2/green.vcmd"
  "$2/vandrel" --windowed --size 64x64 --mono --empty --frames 3 --script "$2/green.vcmd" \
    --screenshot "$user/green.png" >/dev/null 2>&1 || exit 1
  # Two-sided, it covers the view from wherever the camera looks at it.
  cat >"$user/radroom.obj" <<'END'
v -1000 -1000 0
v 1000 -1000 0
v 1000 1000 0
v -1000 1000 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3
f 1/1 3/3 4/4
f 3/3 2/2 1/1
f 4/4 3/3 1/1
END
  cat >"$2/scene.vcmd" <<'END'
quad = load radroom               # the user's OBJ, not the shipped radroom.gfx
green = load green
object texture $quad $green
object diffuse $quad 1 1 1
object position $quad 0 0 300
object active $quad 1
cube = load cube                  # shipped: behind the camera
object position $cube 0 0 -500
object active $cube 1
arb = load pass_arb               # a shipped program
END
  err=$("$2/vandrel" --windowed --size 320x200 --mono --empty --data "$user" --after-script 1 \
          --script "$2/scene.vcmd" --screenshot 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 0 || { echo "exit $rc"; exit 1; }
  test "$(printf '%s\n' "$err" | grep -cxF "vandrel: info: data folders: $user/ first, then $2/Data/")" -eq 1 ||
    { echo "the data folders are not said once"; exit 1; }
  printf '%s\n' "$err" | grep -E 'warning|error' && { echo "a lookup failed"; exit 1; }
  printf '%s\n' "$err" | grep -qxF "vandrel: info: screenshot written to $user/screen1.png" || exit 1
  ls "$2"/Data/screen*.png 2>/dev/null && { echo "a screenshot went to the shipped folder"; exit 1; }
  "$3" "$user/screen1.png" 320 200 --color 0 255 0 || exit 1
  # Names that leave the user's folder find nothing there, nor a shipped
  # file: a link into Data/ leaves it as much as one out of both.
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$2/outside.obj"
  ln -s "$2/outside.obj" "$user/linkout.obj"
  ln -s "$2/Data/cube.obj" "$user/linkship.obj"
  for name in ../outside /outside linkout linkship; do
    printf 'load %s\n' "$name" >"$2/leave.vcmd"
    err=$("$2/vandrel" --windowed --size 320x200 --mono --empty --data "$user" --after-script 0 \
            --script "$2/leave.vcmd" 2>&1 >/dev/null); rc=$?
    printf '%s\n' "$err"
    test $rc -eq 1 || { echo "$name: exit $rc"; exit 1; }
    printf '%s\n' "$err" | grep -qF "load \"$name\" failed" || { echo "$name: not refused"; exit 1; }
  done
  printf '%s\n' "$err" | grep -qF "$user/linkship.obj is a link leading out of the data folder" || exit 1
  # A folder that is not there, or is no folder, fails the start.
  for dir in "$2/nosuch" "$2/outside.obj"; do
    err=$("$2/vandrel" --windowed --size 320x200 --frames 1 --data "$dir" 2>&1 >/dev/null); rc=$?
    printf '%s\n' "$err"
    test $rc -eq 1 || { echo "$dir: exit $rc"; exit 1; }
    printf '%s\n' "$err" | grep -qxF "vandrel: error: --data $dir: no such folder (it does not exist or is not a folder)" ||
      exit 1
  done
]=] COPY)

# Lightmaps and the cache file of a radiosity run go into the user's
# folder; the shipped ones stay as they were.
set(user_radiosity_body [=[
  cp -r Data "$2/Data" && mkdir "$2/user" || exit 1
  "$2/vandrel" --windowed --size 320x200 --mono --empty --data "$2/user" --after-script 0 \
    --script "@EXAMPLES@/radiosity_calc.vcmd" >/dev/null || { echo "calc run failed"; exit 1; }
  test -s "$2/user/radroom.gfx" || { echo "no cache file in the user's folder"; exit 1; }
  for n in 00 10 20 30 40 50 60; do
    test -s "$2/user/radroom_${n}_lite.png" || { echo "no lightmap $n"; exit 1; }
    cmp -s "$2/Data/radroom_${n}_lite.png" "@DATA@/radroom_${n}_lite.png" ||
      { echo "shipped lightmap $n changed"; exit 1; }
  done
  cmp -s "$2/Data/radroom.gfx" "@DATA@/radroom.gfx" || { echo "shipped cache file changed"; exit 1; }
]=])
string(REPLACE "@EXAMPLES@" "${CMAKE_SOURCE_DIR}/examples" user_radiosity_body "${user_radiosity_body}")
string(REPLACE "@DATA@" "${CMAKE_SOURCE_DIR}/data" user_radiosity_body "${user_radiosity_body}")
vandrel_command_line_test(UserDataFolderTakesLightmaps "${user_radiosity_body}" COPY)

# --empty: nothing but the clear colour is drawn, no slot holds an object
# (the demonstration fills 0..258), and the camera is at its starting place.
vandrel_command_line_test(EmptySceneHasNoObjects [=[
  "$1" --windowed --size 320x200 --empty --frames 3 --screenshot "$2/empty.png" >/dev/null 2>&1 ||
    exit 1
  "$3" "$2/empty.png" 320 200 --color 0 0 0 || exit 1
  cmd="$(dirname "$1")/vandrel-cmd"
  q="empty$$"
  "$1" --windowed --size 320x200 --mono --empty --queue "$q" >"$2/engine.out" 2>"$2/engine.err" &
  engine=$!
  scratch="$2"
  fail() { echo "$1"; kill $engine; cat "$scratch/engine.err"; exit 1; }
  tries=0
  until "$cmd" -q "$q" -t 2 status cObject 0 >/dev/null 2>&1; do
    tries=$((tries + 1)); test $tries -lt 100 || fail "no engine"
    sleep 0.2
  done
  for i in $(seq 0 258); do echo "status cObject $i"; done >"$2/objects.vcmd"
  "$cmd" -q "$q" -f "$2/objects.vcmd" >"$2/objects.out" || fail "status script"
  test "$(sort -u "$2/objects.out")" = 0 || fail "objects: $(sort -u "$2/objects.out" | tr '\n' ' ')"
  for axis in PX PY PZ RX RY RZ; do
    test "$("$cmd" -q "$q" status cCam$axis)" = 0 || fail "camera $axis"
  done
  # The first object made takes the first slot.
  test "$("$cmd" -q "$q" load cube)" = 0 || fail "load cube"
  kill -TERM $engine; wait $engine
]=])

# --after-script: the run ends by itself N frames after the script's last
# command ran (a wait at the end counts as lines after it would), with the
# screenshot of that frame; --frames ends it first when it comes first; a
# script stopped on a line ends the run too, with status 1.
vandrel_command_line_test(AfterScriptEndsTheRun [=[
  dir="$2"
  run() {  # N script [options...]: prints the frame count; status as the engine's
    n=$1; script=$2; shift 2
    out=$(timeout 60 "$exe" --windowed --size 320x200 --mono --empty --after-script "$n" \
            --script "$script" "$@" 2>"$dir/err"); rc=$?
    printf '%s' "$out" | sed -n 's/^frames \([0-9]*\), .*/\1/p'
    return $rc
  }
  exe="$1"
  printf 'scene color 1 0 0\nwait 3\nscene color 0 1 0\n' >"$2/plain.vcmd"
  printf 'scene color 1 0 0\nwait 3\nscene color 0 1 0\nwait 4\n' >"$2/waits.vcmd"
  at0=$(run 0 "$2/plain.vcmd") || exit 1
  at2=$(run 2 "$2/plain.vcmd" --screenshot "$2/last.png") || exit 1
  waits=$(run 0 "$2/waits.vcmd") || exit 1
  echo "frames: $at0 with 0, $at2 with 2, $waits with a wait of 4 at the end"
  test -n "$at0" && test $((at2 - at0)) -eq 2 && test $((waits - at0)) -eq 4 || exit 1
  "$3" "$2/last.png" 320 200 --color 0 255 0 || exit 1
  # Whichever comes first.
  test "$(run 100 "$2/plain.vcmd" --frames 3)" = 3 || exit 1
  test "$(run 0 "$2/plain.vcmd" --frames 100)" = "$at0" || exit 1
  # Stopped on an unknown keyword or an unknown name: status 1, no --frames needed.
  printf 'scene color 0 0 1\nscene nosuchword\nscene color 1 0 0\n' >"$2/keyword.vcmd"
  printf 'scene color 0 0 1\nobject active $nope 1\n' >"$2/name.vcmd"
  for script in keyword name; do
    run 5 "$2/$script.vcmd" >/dev/null; rc=$?
    test $rc -eq 1 || { echo "$script: exit $rc"; cat "$2/err"; exit 1; }
  done
  # Without --script it is a usage error.
  "$1" --after-script 3 --frames 1 2>/dev/null; test $? -eq 2
]=])
