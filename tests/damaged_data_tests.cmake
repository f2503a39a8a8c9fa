# The engine over damaged copies of its shipped data files (see
# damaged_data.py): it starts, draws the demonstration, names what it could
# not read and exits 0. The files are split over a few tests, which run side
# by side under ctest -j.
set(VANDREL_DAMAGED_DATA_SHARDS 4)
math(EXPR lastShard "${VANDREL_DAMAGED_DATA_SHARDS} - 1")
set(damagedDataSanitizers
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
foreach(shard RANGE ${lastShard})
  add_test(NAME DamagedData.Files${shard}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/damaged_data.py
      $<TARGET_FILE:vandrel> ${VANDREL_BIN_DIR}/Data
      ${CMAKE_CURRENT_BINARY_DIR}/damaged_data/${shard}
      $<TARGET_FILE:vandrel_png_check> ${shard} ${VANDREL_DAMAGED_DATA_SHARDS})
  # Leaks are checked: the script keeps the GL driver loaded in a sanitizer
  # build, so that the suppressions can name what the driver keeps.
  set_tests_properties(DamagedData.Files${shard} PROPERTIES TIMEOUT 600 ENVIRONMENT
    "${damagedDataSanitizers}")
endforeach()
