# The shared command queue against other processes: the object cut short
# under a running engine and its client, and names squatted by another user.

# Cut short by any process of the user: the engine says so once and goes on
# rendering, a client finds no engine there (status 3), the name goes at the
# end.
vandrel_command_line_test(QueueSurvivesBeingCutShort [=[
  truncate -s 100 "/dev/shm/vandrel-$q" || { kill $engine; exit 1; }
  "$cmd" -q "$q" -t 5 status cObject 0 >"$2/client.out" 2>"$2/client.err"; rc=$?
  cat "$2/client.err"
  test $rc -eq 3 || { echo "client answered $rc"; kill $engine; exit 1; }
  grep -q "is too small" "$2/client.err" || { kill $engine; exit 1; }
  sleep 1
  kill -0 $engine 2>/dev/null || { echo "the engine died"; wait $engine; echo "status $?"; cat "$2/engine.err"; exit 1; }
  kill -TERM $engine; wait $engine; rc=$?
  cat "$2/engine.err"
  test $rc -eq 0 || { echo "engine ended with $rc"; exit 1; }
  test "$(grep -c "was cut to 100 bytes" "$2/engine.err")" -eq 1 || { echo "not said exactly once"; exit 1; }
  test ! -e "/dev/shm/vandrel-$q" || { echo "queue name left behind"; exit 1; }
]=] QUEUE cut)

# As root: names squatted by the user nobody, a FIFO (it must not hold the
# start-up) and an empty file open to all. The engine refuses both, says
# why, and leaves them alone. Skipped (77) when not root.
vandrel_command_line_test(QueueNamesSquattedByAnotherUser [=[
  test "$(id -u)" -eq 0 && command -v setpriv >/dev/null || { echo "needs root and setpriv"; exit 77; }
  nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  fifo="/dev/shm/vandrel-fifo$$"
  open="/dev/shm/vandrel-open$$"
  trap 'rm -f "$fifo" "$open"' EXIT
  $nobody mkfifo -m 666 "$fifo" || exit 1
  $nobody sh -c "umask 0; : >'$open'" || exit 1
  for q in "fifo$$" "open$$"; do
    timeout 60 "$1" --windowed --size 320x200 --frames 1 --queue "$q" >/dev/null 2>"$2/$q.err"; rc=$?
    cat "$2/$q.err"
    test $rc -eq 1 || { echo "queue $q: status $rc"; exit 1; }
  done
  grep -q "(/vandrel-fifo$$) is a FIFO, not a shared-memory object: refused" "$2/fifo$$.err" || exit 1
  grep -q "(/vandrel-open$$) belongs to user nobody (uid [0-9]*), not to this user: refused" "$2/open$$.err" || exit 1
  test -p "$fifo" && test "$(stat -c %U "$open")" = nobody || { echo "a squatter's file was removed"; exit 1; }
]=])
set_tests_properties(CommandLine.QueueNamesSquattedByAnotherUser PROPERTIES SKIP_RETURN_CODE 77)
