# What a script author is told by the engine itself: the file and line of
# an unknown keyword (standard output keeps its old two lines), the lines a
# batch run did not reach, and where each screenshot went.
vandrel_command_line_test(ScriptStopNamesFileAndLine [=[
  cp -r Data "$2/Data" || exit 1
  printf 'scene color 0 0 1\n# material\n\nobject difuse 0 1 1 1\nscene color 1 0 0\n' >"$2/typo.vcmd"
  "$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/typo.vcmd" \
    >"$2/out" 2>"$2/err"; rc=$?
  cat "$2/out" "$2/err"
  test $rc -eq 1 || { echo "exit $rc"; exit 1; }
  test "$(head -n 2 "$2/out")" = "$(printf 'script error\nunrecognized command: <difuse>')" || exit 1
  grep -qxF "vandrel: error: $2/typo.vcmd:4: unrecognized command: <difuse>" "$2/err" || exit 1
  test "$(grep -c 'unrecognized' "$2/err")" -eq 1 || exit 1
  ! grep -q 'not run' "$2/err"
]=] COPY)

vandrel_command_line_test(ScriptCutShortByFramesSaysSo [=[
  cp -r Data "$2/Data" || exit 1
  printf 'scene color 0 0 1\nwait 100\nscene color 1 0 0\n# later\nscene color 0 1 0\n' >"$2/long.vcmd"
  err=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/long.vcmd" \
    2>&1 >/dev/null); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 0 || exit 1
  printf '%s\n' "$err" | grep -qxF "vandrel: warning: $2/long.vcmd: 2 command lines from line 3 on were not run: the run ended after 5 frames" || exit 1
  # A script that ends within the frames says nothing of the kind.
  printf 'scene color 0 0 1\nwait 2\nscene color 1 0 0\n' >"$2/short.vcmd"
  err=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/short.vcmd" \
    2>&1 >/dev/null) || exit 1
  ! printf '%s\n' "$err" | grep -q 'not run'
]=] COPY)

vandrel_command_line_test(ScreenshotsSayWhereTheyWent [=[
  cp -r Data "$2/Data" && rm -f "$2"/Data/screen*.png || exit 1
  dir="$2"
  run() { "$dir/vandrel" --windowed --size 320x200 --mono --frames 3 "$@" 2>&1 >/dev/null; }
  err=$(run --screenshot) || exit 1
  printf '%s\n' "$err"
  printf '%s\n' "$err" | grep -qxF "vandrel: info: screenshot written to $2/Data/screen1.png" || exit 1
  # --screenshot FILE: that file, and a link there is replaced, not followed.
  printf 'old' >"$2/victim"
  ln -s "$2/victim" "$2/named.png"
  err=$(run --screenshot "$2/named.png" --seed 1) || exit 1
  printf '%s\n' "$err"
  printf '%s\n' "$err" | grep -qxF "vandrel: info: screenshot written to $2/named.png" || exit 1
  test "$(cat "$2/victim")" = old && test ! -L "$2/named.png" || exit 1
  "$3" "$2/named.png" 320 200 || exit 1
  test ! -e "$2/Data/screen2.png" || { echo "the named shot also went to Data/"; exit 1; }
  # The command "scene save" says so too.
  printf 'scene save\n' >"$2/save.vcmd"
  err=$(run --script "$2/save.vcmd") || exit 1
  printf '%s\n' "$err" | grep -qxF "vandrel: info: screenshot written to $2/Data/screen2.png" || exit 1
  # A screenshot that cannot be written fails the batch run and says why.
  err=$(run --screenshot "$2/no/such/shot.png"); rc=$?
  printf '%s\n' "$err"
  test $rc -eq 1 &&
  printf '%s\n' "$err" | grep -qF "vandrel: error: cannot write screenshot $2/no/such/shot.png: cannot create a file in its folder: No such file or directory"
]=] COPY)
