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
function(vandrel_command_line_test name script)
  cmake_parse_arguments(CLI "COPY" "FOLDER" "" ${ARGN})
  set(scratch ${VANDREL_CLI_SCRATCH}/${name})
  if(CLI_FOLDER)
    set(scratch ${CLI_FOLDER})
  endif()
  set(prepare [=[set -u; rm -rf "$2" && mkdir -p "$2" || exit 1;]=])
  if(CLI_COPY)
    # A hard link when the file system allows it (the sanitizer build is large).
    string(APPEND prepare [=[ ln -f "$1" "$2/vandrel" 2>/dev/null || cp "$1" "$2/vandrel" || exit 1;]=])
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

# --verbose adds the debug lines; the driver and renderer are said either way.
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
