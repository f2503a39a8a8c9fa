# Tests of the executable itself, run as a user would.
add_test(NAME CommandLine.BatchModePrintsItsFrameLine
  COMMAND sh -c "$<TARGET_FILE:vandrel> --windowed --size 320x200 --frames 30 | grep -q '^frames 30, seconds [0-9.]*, fps [0-9.]*$'")
add_test(NAME CommandLine.UnknownOptionIsAUsageError
  COMMAND sh -c "$<TARGET_FILE:vandrel> --bogus 2>/dev/null; test $? -eq 2")
# The executable unloads the GL driver at exit, so the driver's own
# allocations cannot be told apart from ours there; the test binary pins it.
set_tests_properties(CommandLine.BatchModePrintsItsFrameLine CommandLine.UnknownOptionIsAUsageError
  PROPERTIES WORKING_DIRECTORY ${VANDREL_BIN_DIR} TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# Reads a screenshot back and checks the demonstration is in it.
add_executable(vandrel_png_check ${CMAKE_CURRENT_SOURCE_DIR}/checkers/png_check.cpp)
target_include_directories(vandrel_png_check PRIVATE ${FREEIMAGE_INCLUDE_DIR})
target_link_libraries(vandrel_png_check PRIVATE ${FREEIMAGE_LIBRARY})

# vandrel_command_line_test(name script [COPY] [FOLDER folder]): a shell
# script run with $1 the executable, $2 a scratch folder of the test's own
# (emptied first; FOLDER names another), $3 the screenshot checker. COPY
# first places a copy of the executable in $2, where it looks for its data
# in $2/Data/.
set(VANDREL_CLI_SCRATCH ${CMAKE_CURRENT_BINARY_DIR}/command_line)
# QUEUE PREFIX: the script starts with an engine serving the queue
# "PREFIX<pid>" ($q; its process $engine, output in $2/engine.out and
# engine.err) and the client $cmd, once the engine answers.
set(VANDREL_QUEUE_ENGINE [=[
  cmd="$(dirname "$1")/vandrel-cmd"
  q="@PREFIX@$$"
  "$1" --windowed --size 320x200 --mono --queue "$q" >"$2/engine.out" 2>"$2/engine.err" &
  engine=$!
  tries=0
  until "$cmd" -q "$q" -t 2 status cObject 0 >/dev/null 2>&1; do
    tries=$((tries + 1)); test $tries -lt 100 || { kill $engine; cat "$2/engine.err"; exit 1; }
    sleep 0.2
  done
]=])

function(vandrel_command_line_test name script)
  cmake_parse_arguments(CLI "COPY" "FOLDER;QUEUE" "" ${ARGN})
  set(scratch ${VANDREL_CLI_SCRATCH}/${name})
  if(CLI_FOLDER)
    set(scratch ${CLI_FOLDER})
  endif()
  set(prepare [=[set -u; rm -rf "$2" && mkdir -p "$2" || exit 1;]=])
  if(CLI_COPY)
    # A hard link when the file system allows it (the sanitizer build is large).
    string(APPEND prepare [=[ ln -f "$1" "$2/vandrel" 2>/dev/null || cp "$1" "$2/vandrel" || exit 1;]=])
  endif()
  if(CLI_QUEUE)
    string(REPLACE "@PREFIX@" "${CLI_QUEUE}" engine "${VANDREL_QUEUE_ENGINE}")
    string(APPEND prepare "\n${engine}")
  endif()
  add_test(NAME CommandLine.${name}
    COMMAND sh -c "${prepare}${script}" sh
      $<TARGET_FILE:vandrel> ${scratch} $<TARGET_FILE:vandrel_png_check>)
  set_tests_properties(CommandLine.${name} PROPERTIES
    WORKING_DIRECTORY ${VANDREL_BIN_DIR} TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endfunction()

# Start-up failures end with status 1 and say what failed and why.
vandrel_command_line_test(UnknownVideoDriverFailsAndSaysWhy [=[
  err=$(SDL_VIDEODRIVER=nosuch "$1" --windowed --frames 1 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 1 &&
  printf '%s' "$err" | grep -q 'error: no usable video driver (SDL_VIDEODRIVER=nosuch): .*nosuch' &&
  printf '%s' "$err" | grep -q 'error: start-up failed$'
]=])
vandrel_command_line_test(DriverWithoutGLFailsAndSaysWhy [=[
  err=$(SDL_VIDEODRIVER=dummy "$1" --windowed --frames 1 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 1 &&
  printf '%s' "$err" | grep -q 'error: cannot open a 100 x 100 GL window .*(video driver dummy): .*OpenGL'
]=])
# The folder fields hold 260 characters, "Data/" included.
set(overlong ${VANDREL_CLI_SCRATCH}/OverlongFolderFailsAndSaysWhy)
string(LENGTH "${overlong}" overlongLength)
while(overlongLength LESS 270)
  string(APPEND overlong "/deeper-and-deeper-and-deeper-and-deeper")
  string(LENGTH "${overlong}" overlongLength)
endwhile()
vandrel_command_line_test(OverlongFolderFailsAndSaysWhy [=[
  err=$("$2/vandrel" --windowed --frames 1 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 1 &&
  printf '%s' "$err" | grep -q "error: the executable's folder path is too long (.*): $2/$"
]=] COPY FOLDER ${overlong})

# No display and no Xvfb: the engine draws off screen, says so once, prints
# nothing else, and its screenshot shows the demonstration.
vandrel_command_line_test(HeadlessBatchWritesAScreenshot [=[
  cp -r Data "$2/Data" || exit 1
  # Screenshots someone took before must not stand in for this one.
  rm -f "$2"/Data/screen*.png
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        "$2/vandrel" --windowed --size 320x200 --frames 30 --screenshot 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 0 || exit 1
  printf '%s' "$err" | grep -q 'info: video driver offscreen; GL renderer .*; GL version ' || exit 1
  stray=$(printf '%s' "$err" | grep -v '^vandrel: ')
  test -z "$stray" || { echo "not from the engine: $stray"; exit 1; }
  "$3" "$2/Data/screen1.png" 320 200
]=] COPY)

# --verbose adds the debug lines, the GL counters at exit among them; the
# driver and renderer are said either way.
vandrel_command_line_test(VerboseAddsDebugLines [=[
  for verbose in --verbose ""; do
    err=$("$1" $verbose --windowed --size 320x200 --frames 10 2>&1 >/dev/null) || exit 1
    printf '%s\n' "$err"
    test "$(printf '%s\n' "$err" | grep -c 'info: video driver [a-z0-9]*; GL renderer ')" -eq 1 ||
      exit 1
    debug=$(printf '%s\n' "$err" | grep -c '^vandrel: debug: ')
    if [ -n "$verbose" ]; then
      test "$debug" -gt 0 || { echo "no debug lines with --verbose"; exit 1; }
      printf '%s' "$err" | grep -q 'debug: GL vendor .*; buffers: ' || exit 1
      printf '%s' "$err" | grep -q 'debug: GL extensions in use: GL_' || exit 1
      # The GL counters of the run at exit: totals, then per frame.
      printf '%s' "$err" | grep -Eq 'debug: GL over 10 frames: [1-9][0-9]* draw calls, [1-9][0-9]* state changes, [1-9][0-9]* triangles; per frame [0-9]+\.[0-9], [0-9]+\.[0-9], [0-9]+\.[0-9]$' || exit 1
      # And each costly pass's time on the main thread, mean and maximum.
      t='[0-9]+\.[0-9]{2} / [0-9]+\.[0-9]{2}'
      printf '%s' "$err" | grep -Eq "debug: pass times in ms per frame over 10 frames, mean / max: upd $t, shd $t, post $t, prt $t, ovl $t\$" || exit 1
    else
      test "$debug" -eq 0 || { echo "debug lines without --verbose"; exit 1; }
    fi
  done
]=])

# Without Data/ beside it the engine still runs the demonstration's frames,
# names the folder once and each missing model once (256 cubes name one).
vandrel_command_line_test(MissingDataFolderIsReported [=[
  err=$("$2/vandrel" --windowed --size 320x200 --frames 3 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 0 || exit 1
  test "$(printf '%s\n' "$err" | grep -c "error: no data folder at $2/Data/")" -eq 1 || exit 1
  for model in floor cube; do
    test "$(printf '%s\n' "$err" | grep -c "error: model \"$model\" not loaded: .*$2/Data/")" -eq 1 ||
      { echo "model $model not reported exactly once"; exit 1; }
  done
]=] COPY)

# The command queue as a user drives it: the engine on a named queue, the
# client in another process, through the real shared-memory object.
vandrel_command_line_test(QueueDrivenByTheClient [=[
  test "$(stat -c %a "/dev/shm/vandrel-$q")" = 600 || { echo "queue not private"; kill $engine; exit 1; }
  # A second engine may not take the name of a live one.
  "$1" --windowed --size 320x200 --frames 1 --queue "$q" 2>"$2/second.err"; rc=$?
  test $rc -eq 1 && grep -q "in use" "$2/second.err" ||
    { echo "second engine: $rc"; cat "$2/second.err"; kill $engine; exit 1; }
  scratch="$2"
  fail() { echo "$1"; kill $engine; cat "$scratch/engine.err"; exit 1; }
  test "$("$cmd" -q "$q" load cube)" = 259 || fail "load cube"
  test "$("$cmd" -q "$q" object position 259 0 100 0)" = 0 || fail "object position"
  test "$("$cmd" -q "$q" status cObjPY 259)" = 100 || fail "status cObjPY"
  printf 'new cLight -1\nstatus cLight 1\n# a comment\nlight active 1 1\nstatus cLight 1\n' |
    "$cmd" -q "$q" -f - >"$2/script.out" || fail "script"
  test "$(tr '\n' ' ' <"$2/script.out")" = "1 0 0 1 " || fail "script results: $(cat "$2/script.out")"
  # The client refuses a keyword it does not know; told not to check, it
  # posts it and the engine stops its queue there.
  out=$("$cmd" -q "$q" scene nosuchword 2>&1); rc=$?
  test $rc -eq 2 || fail "unknown keyword not refused: $rc"
  out=$("$cmd" -q "$q" --no-check scene nosuchword 2>&1); rc=$?
  test $rc -eq 1 || fail "unknown keyword answered $rc"
  printf '%s' "$out" | grep -q nosuchword || fail "the stop does not name the keyword: $out"
  grep -q 'unrecognized command: <nosuchword>' "$2/engine.out" || fail "the engine said nothing"
  kill -TERM $engine; wait $engine; rc=$?
  test $rc -eq 0 || { echo "engine ended with $rc"; cat "$2/engine.err"; exit 1; }
  test ! -e "/dev/shm/vandrel-$q" || { echo "queue name left behind"; exit 1; }
  "$cmd" -q "$q" status cObject 0; test $? -eq 3
]=] QUEUE t)

# A session that survives mistakes: with --keep-going a typo and a missing
# asset are said in words, skipped, and the queue and the scene go on, while
# a second producer posts meanwhile; without it the first stop is final.
vandrel_command_line_test(QueueKeepsGoingPastMistakes [=[
  scratch="$2"
  fail() { echo "$1"; kill $engine; cat "$scratch/engine.err"; exit 1; }
  printf 'load cube\nobject positoin 259 -250 200 0\nload nosuchmodel\nobject position 259 0 75 0\nstatus cObjPY 259\n' >"$2/mistakes.vcmd"
  for i in $(seq 200); do echo "status cObjPY 0"; done >"$2/other.vcmd"
  "$cmd" -q "$q" -t 20 -f "$2/other.vcmd" >"$2/other.out" 2>"$2/other.err" &
  other=$!
  "$cmd" -q "$q" -t 20 --keep-going -f "$2/mistakes.vcmd" >"$2/mistakes.out" 2>"$2/mistakes.err"; rc=$?
  wait $other || fail "the other producer failed: $(cat "$2/other.err")"
  test $rc -eq 1 || fail "keep-going script answered $rc: $(cat "$2/mistakes.err")"
  test "$(tr '\n' ' ' <"$2/mistakes.out")" = "259 0 75 " || fail "results: $(cat "$2/mistakes.out")"
  # The client knows the vocabulary: the typo is refused before it is posted.
  grep -q ':2: no keyword of object matches "positoin"; did you mean position? (skipped)' "$2/mistakes.err" ||
    fail "typo: $(cat "$2/mistakes.err")"
  grep -q ':3: load: nothing named nosuchmodel in the data folder; skipped' "$2/mistakes.err" || fail "asset: $(cat "$2/mistakes.err")"
  test "$(wc -l <"$2/other.out")" -eq 200 || fail "the other producer got $(wc -l <"$2/other.out") answers"
  grep -q 'drains again' "$2/engine.err" || fail "the engine did not say it drains again"
  # A program that feeds one line through a pipe and waits for its answer
  # gets it before the client reads on.
  mkfifo "$2/in" "$2/out"
  "$cmd" -q "$q" -f - <"$2/in" >"$2/out" &
  fed=$!
  ( sleep 20 && kill $fed ) </dev/null >/dev/null 2>&1 &
  watchdog=$!
  exec 3>"$2/in" 4<"$2/out"
  for y in 11 12 13; do
    echo "object position 259 0 $y 0" >&3
    echo "status cObjPY 259" >&3
    read -r moved <&4 && read -r answer <&4 || fail "no answer through the pipe"
    test "$answer" = "$y" || fail "fed answer $answer for $y"
  done
  exec 3>&-
  wait $fed || fail "the fed client failed"
  exec 4<&-
  kill $watchdog 2>/dev/null
  # Without --keep-going a script ends at its first failure (--no-check: let
  # the engine see the typo), and the queue goes on for the next client.
  printf 'object positoin 259 1 2 3\nstatus cObjPY 259\n' >"$2/stops.vcmd"
  "$cmd" -q "$q" --no-check -f "$2/stops.vcmd" >"$2/stops.out" 2>"$2/stops.err"; rc=$?
  test $rc -eq 1 && grep -q ':1: object: no keyword matches positoin; the script stops here' "$2/stops.err" ||
    fail "stop: $rc $(cat "$2/stops.err")"
  test ! -s "$2/stops.out" || fail "ran past the stop: $(cat "$2/stops.out")"
  "$cmd" -q "$q" status cObjPY 259 >"$2/after.out" || fail "the queue stayed stopped"
  kill -TERM $engine; wait $engine
]=] QUEUE k)

# Named answers through the client: a line using a name waits for the line
# that sets it, also with many commands in flight; a name set again gives
# its new answer; an unknown name stops the script at its line (status 2,
# the lines before it run; --check says the same); a name whose load was
# skipped has no value, so --keep-going skips its uses too.
vandrel_command_line_test(QueueScriptKeepsNamedAnswers [=[
  scratch="$2"
  fail() { echo "$1"; kill $engine; cat "$scratch/engine.err"; exit 1; }
  cat >"$2/named.vcmd" <<'END'
c = load cube
object position $c 0 77 0
first=status cObjPY $c
c = load cube            # set again
object position $c 0 88 $first
status cObjPY $c
status cObjPZ $c
status cObjPY 259
END
  for j in 50 1; do
    "$cmd" -q "$q" -j $j -f "$2/named.vcmd" >"$2/named.out" 2>"$2/named.err" ||
      fail "named -j $j: $(cat "$2/named.err")"
    expected="$((259 + (j == 1) * 2)) 0 77 $((260 + (j == 1) * 2)) 0 88 -77 77 "
    test "$(tr '\n' ' ' <"$2/named.out")" = "$expected" ||
      fail "named -j $j results: $(tr '\n' ' ' <"$2/named.out"), not $expected"
  done
  printf 'status cObjPY 259\nobject position $nope 1 2 3\nstatus cObjPY 259\n' >"$2/unknown.vcmd"
  "$cmd" -q "$q" -f "$2/unknown.vcmd" >"$2/unknown.out" 2>"$2/unknown.err"; rc=$?
  test $rc -eq 2 || fail "unknown name answered $rc"
  grep -q 'unknown.vcmd:2: unknown name $nope$' "$2/unknown.err" || fail "unknown: $(cat "$2/unknown.err")"
  test "$(cat "$2/unknown.out")" = 77 || fail "unknown: ran $(cat "$2/unknown.out")"
  "$cmd" --check "$2/unknown.vcmd" 2>"$2/check.err"; rc=$?
  test $rc -eq 2 && grep -q 'unknown.vcmd:2: unknown name $nope$' "$2/check.err" ||
    fail "check: $rc $(cat "$2/check.err")"
  "$cmd" --check "$2/named.vcmd" || fail "check of a good script"
  printf 't = load nosuchmodel\nobject active $t 1\nt = load cube\nstatus cObjPX $t\n' >"$2/skip.vcmd"
  "$cmd" -q "$q" --keep-going -f "$2/skip.vcmd" >"$2/skip.out" 2>"$2/skip.err"; rc=$?
  test $rc -eq 1 || fail "keep-going answered $rc: $(cat "$2/skip.err")"
  test "$(tr '\n' ' ' <"$2/skip.out")" = "263 0 " || fail "skip results: $(cat "$2/skip.out")"
  grep -q ':1: load: nothing named nosuchmodel in the data folder; skipped' "$2/skip.err" &&
  grep -q ':2: $t has no value: the command of line 1 that sets it was skipped (skipped)' "$2/skip.err" ||
    fail "skip: $(cat "$2/skip.err")"
  kill -TERM $engine; wait $engine
]=] QUEUE names)

# Named answers in the engine's own script runner: the clear colour comes
# from two kept answers (objects 0 and 1, never shown); an unknown name
# fails the batch run, naming its file, line and name, after the lines
# before it ran.
vandrel_command_line_test(ScriptNamesInBatchMode [=[
  cp -r Data "$2/Data" && rm -f "$2"/Data/screen*.png || exit 1
  cat >"$2/named.vcmd" <<'END'
scene cleanup
floor = load floor
cube = load cube
scene color $floor $cube $floor
END
  "$2/vandrel" --windowed --size 320x200 --mono --frames 10 --script "$2/named.vcmd" --screenshot \
    >/dev/null || exit 1
  "$3" "$2/Data/screen1.png" 320 200 --color 0 255 0 || exit 1
  printf 'scene color 0 0 1\nobject active $nope 1\nscene color 1 0 0\n' >"$2/unknown.vcmd"
  err=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/unknown.vcmd" 2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 1 && printf '%s' "$err" | grep -q 'unknown.vcmd:2: unknown name $nope: the script stops here'
]=] COPY)

# Bad queue names are usage errors; a name left by a dead engine is taken over.
vandrel_command_line_test(QueueNamesAreChecked [=[
  for name in "" "a/b" "../x" "123456789012345678901234567890123" "sp ace"; do
    "$1" --windowed --frames 1 --queue "$name" 2>/dev/null; rc=$?
    test $rc -eq 2 || { echo "name '$name' gave $rc"; exit 1; }
  done
  q="stale$$"
  "$1" --windowed --size 320x200 --mono --queue "$q" >/dev/null 2>&1 &
  engine=$!
  until test -e "/dev/shm/vandrel-$q"; do sleep 0.1; done
  sleep 0.5; kill -KILL $engine; wait $engine 2>/dev/null
  test -e "/dev/shm/vandrel-$q" || { echo "no stale name to test with"; exit 1; }
  "$1" --windowed --size 320x200 --frames 3 --queue "$q" >/dev/null || exit 1
  test ! -e "/dev/shm/vandrel-$q"
]=])

# Scripts run by the engine itself: the batch picture, waits, and a stop on
# an unknown keyword failing the run.
vandrel_command_line_test(ScriptRendersInBatchMode [=[
  cp -r Data "$2/Data" && rm -f "$2"/Data/screen*.png || exit 1
  cat >"$2/scene.vcmd" <<'END'
scene cleanup
scene color 1 0 0
wait 3
scene color 0 1 0     # the picture shows this one
END
  "$2/vandrel" --windowed --size 320x200 --mono --frames 10 --script "$2/scene.vcmd" --screenshot \
    >/dev/null || exit 1
  "$3" "$2/Data/screen1.png" 320 200 --color 0 255 0 || exit 1
  printf 'scene color 0 0 1\nscene nosuchword\n' >"$2/bad.vcmd"
  out=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/bad.vcmd"); rc=$?
  test $rc -eq 1 || { echo "stopped script gave $rc"; exit 1; }
  printf '%s' "$out" | grep -q 'unrecognized command: <nosuchword>' || exit 1
  printf 'scene color 0 0 1\nscene color 1 2 3 4 5 6 7\n' >"$2/malformed.vcmd"
  err=$("$2/vandrel" --windowed --frames 5 --script "$2/malformed.vcmd" 2>&1 >/dev/null); rc=$?
  test $rc -eq 1 && printf '%s' "$err" | grep -q 'malformed.vcmd line 2: '
]=] COPY)

# Every example script runs to its end in batch mode and saves its picture,
# on the display the tests run on and again with none at all (SDL's
# off-screen driver); seeded, the two pictures are the same to the pixel.
set(examples_body [=[
  cp -r Data "$2/Data" || exit 1
  nodisplay="env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"
  for script in "@EXAMPLES@"/*.vcmd; do
    name=$(basename "$script" .vcmd)
    # A script whose command at its top starts an empty scene starts in one here too.
    empty=""
    grep -m 1 '^#   build/bin/vandrel ' "$script" | grep -q -- ' --empty ' && empty=--empty
    for where in display none; do
      run=""; test $where = none && run=$nodisplay
      rm -f "$2"/Data/screen*.png
      out=$($run "$2/vandrel" --windowed --size 320x200 --mono --seed 7 --frames 20 $empty \
              --script "$script" --screenshot) || { echo "$name ($where) failed"; exit 1; }
      printf '%s' "$out" | grep -q 'script error' && { echo "$name ($where): $out"; exit 1; }
      test -s "$2/Data/screen1.png" || { echo "$name ($where): no picture"; exit 1; }
      mv "$2/Data/screen1.png" "$2/$name-$where.png"
    done
    printf '%s: ' "$name"
    "$3" "$2/$name-display.png" 320 200 --same "$2/$name-none.png" 0 || exit 1
  done
]=])
string(REPLACE "@EXAMPLES@" "${CMAKE_SOURCE_DIR}/examples" examples_body "${examples_body}")
vandrel_command_line_test(ExamplesRun "${examples_body}" COPY)
# Every example renders its frames: longer than one run of the engine.
set_tests_properties(CommandLine.ExamplesRun PROPERTIES TIMEOUT 900)

# A seeded run times everything on a frame clock of 1000/60 ms a frame: an
# animation is caught at the same point with or without a display, and it
# does move between two frame counts.
set(seeded_body [=[
  cp -r Data "$2/Data" || exit 1
  shoot() {  # where frames
    run=""; test $1 = none && run="env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"
    rm -f "$scratch"/Data/screen*.png
    $run "$scratch/vandrel" --windowed --size 320x200 --mono --seed 7 --frames $2 \
      --script "@EXAMPLES@/fly_through.vcmd" --screenshot >/dev/null || exit 1
    mv "$scratch/Data/screen1.png" "$scratch/$1-$2.png"
  }
  scratch="$2"
  shoot display 45; shoot none 45; shoot display 30
  "$3" "$2/display-45.png" 320 200 --same "$2/none-45.png" 0 || exit 1
  # Same seed, other frame count: the camera has moved.
  ! "$3" "$2/display-45.png" 320 200 --same "$2/display-30.png" 100
]=])
string(REPLACE "@EXAMPLES@" "${CMAKE_SOURCE_DIR}/examples" seeded_body "${seeded_body}")
vandrel_command_line_test(SeededAnimationIsTheSameWithoutADisplay "${seeded_body}" COPY)

# Without a display the off-screen swap neither shows nor finishes a frame;
# the engine finishes each one, so memory stays flat, the rate printed is
# the rate drawn, and SIGTERM or SIGINT ends a run at once, queue name and all.
vandrel_command_line_test(HeadlessRunsEndOnSignalsAndTellTrueRates [=[
  nodisplay="env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"
  cmd="$(dirname "$1")/vandrel-cmd"
  now() { date +%s%N; }
  for sig in TERM INT; do
    q="sig$sig$$"
    # A shell starts background jobs with SIGINT ignored; a user's engine has it.
    $nodisplay --default-signal=INT "$1" --windowed --size 600x400 --mono --tfilter 5 --queue "$q" \
      >/dev/null 2>"$2/engine.err" &
    engine=$!
    tries=0
    until "$cmd" -q "$q" -t 2 status cObject 0 >/dev/null 2>&1; do
      tries=$((tries + 1)); test $tries -lt 100 || { kill -KILL $engine; cat "$2/engine.err"; exit 1; }
      sleep 0.2
    done
    # Long enough for a backlog of unfinished frames to build up.
    sleep 3
    anon=$(awk '/^RssAnon:/ {print int($2 / 1024)}' /proc/$engine/status)
    t0=$(now); kill -$sig $engine
    # Ends within a second (it took seconds, growing with the run, before).
    waited=0
    while kill -0 $engine 2>/dev/null && test $waited -lt 20; do sleep 0.05; waited=$((waited + 1)); done
    t1=$(now); ms=$(( (t1 - t0) / 1000000 ))
    kill -0 $engine 2>/dev/null && { echo "SIG$sig: still running after $ms ms"; kill -KILL $engine; exit 1; }
    wait $engine; rc=$?
    echo "SIG$sig: status $rc after $ms ms, $anon MB anonymous memory before it"
    test $rc -eq 0 || { cat "$2/engine.err"; exit 1; }
    test ! -e "/dev/shm/vandrel-$q" || { echo "queue name left behind"; exit 1; }
  done
  # The seconds printed cover the frames drawn: nearly all of the run's wall
  # time, not a fraction of it with the rest spent draining a backlog at exit.
  t0=$(now)
  line=$($nodisplay "$1" --windowed --size 600x400 --mono --frames 300 2>/dev/null) || exit 1
  t1=$(now)
  echo "$line; wall $(( (t1 - t0) / 1000000 )) ms"
  seconds=$(printf '%s' "$line" | sed -n 's/^frames 300, seconds \([0-9.]*\), .*/\1/p')
  awk -v s="$seconds" -v w=$(( (t1 - t0) / 1000000 )) 'BEGIN { exit !(s * 1000 >= 0.6 * w) }'
]=])
