# Tests of the executable itself, run as a user would.
add_test(NAME CommandLine.BatchModePrintsItsFrameLine
  COMMAND sh -c "$<TARGET_FILE:vandrel> --windowed --size 320x200 --frames 30 | grep -q '^frames 30, seconds [0-9.]*, fps [0-9.]*$'")
add_test(NAME CommandLine.UnknownOptionIsAUsageError
  COMMAND sh -c "$<TARGET_FILE:vandrel> --bogus 2>/dev/null; test $? -eq 2")
# The executable unloads the GL driver at exit, so the driver's own
# allocations cannot be told apart from ours there; the test binary pins it.
set_tests_properties(CommandLine.BatchModePrintsItsFrameLine CommandLine.UnknownOptionIsAUsageError
  PROPERTIES WORKING_DIRECTORY ${VANDREL_BIN_DIR} TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
