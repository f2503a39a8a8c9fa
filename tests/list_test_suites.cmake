# Lists the tests of the test executable after each link and writes their
# CTest entries: one per suite, or one per test when VANDREL_TEST_EACH is set.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, OUTPUT, and TEST_EMULATOR
# (empty, or what runs the executable of a cross build: Wine).
#
# Starting a sanitized process with the GL driver loaded costs about a second,
# which used to be paid by every test; a suite shares it. Each test still gets
# a fresh engine from its fixture, and GoogleTest's output names the test that
# failed (or, after a crash, the test that was running).

# Wine's first start on a busy machine takes a while.
if(TEST_EMULATOR)
  set(listingTimeout 600)
else()
  set(listingTimeout 60)
endif()
execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listingErrors
  RESULT_VARIABLE listingResult
  TIMEOUT ${listingTimeout})
if(NOT listingResult EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${listingResult}):\n"
                      "${listing}${listingErrors}")
endif()

# A Windows program writes its lines with carriage returns.
string(REPLACE "\r" "" listing "${listing}")
# Parameter comments ("  # GetParam() = ...") may hold any character.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite} "")
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Bigger suites first, so the first parallel run (before CTest has timings
# of its own) does not end with one long suite running alone.
set(ordered "")
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(count GREATER 0)
    math(EXPR key "100000 + ${count}")
    list(APPEND ordered "${key}:${suite}")
  endif()
endforeach()
list(SORT ordered COMPARE NATURAL ORDER DESCENDING)

function(quote out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

# A cross build's tests run through its emulator.
set(exe "")
foreach(word IN LISTS TEST_EMULATOR ITEMS "${TEST_EXECUTABLE}")
  quote(quoted "${word}")
  string(APPEND exe " ${quoted}")
endforeach()
string(STRIP "${exe}" exe)
quote(dir "${TEST_WORKING_DIR}")
set(perSuite "")
set(perTest "")
foreach(entry IN LISTS ordered)
  string(REGEX REPLACE "^[0-9]+:" "" suite "${entry}")
  list(LENGTH tests_${suite} count)
  # Each test keeps the two minutes it had in a process of its own.
  math(EXPR timeout "120 * ${count}")
  quote(name "${suite}")
  quote(filter "--gtest_filter=${suite}.*")
  string(APPEND perSuite "  add_test(${name} ${exe} ${filter})\n"
    "  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} TIMEOUT ${timeout})\n")
  # LeakSanitizer's tracer crashes reading a thread's TLS at this suite's
  # exit ("Tracer caught signal 11"); without TLS as roots the check is
  # stricter, not weaker, and it passes.
  if(suite STREQUAL "FlareDraw")
    string(APPEND perSuite "  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION"
      " [==[LSAN_OPTIONS=string_append::use_tls=0]==])\n")
  endif()
  foreach(test IN LISTS tests_${suite})
    quote(name "${suite}.${test}")
    quote(filter "--gtest_filter=${suite}.${test}")
    set(properties "WORKING_DIRECTORY ${dir} TIMEOUT 120")
    if(test MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      string(APPEND properties " DISABLED TRUE")
    endif()
    string(APPEND perTest "  add_test(${name} ${exe} ${filter})\n"
      "  set_tests_properties(${name} PROPERTIES ${properties}"
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    if(suite STREQUAL "FlareDraw")
      string(APPEND perTest "  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION"
        " [==[LSAN_OPTIONS=string_append::use_tls=0]==])\n")
    endif()
  endforeach()
endforeach()

file(WRITE "${OUTPUT}"
  "# Written by list_test_suites.cmake from ${TEST_EXECUTABLE}\n"
  "if(\"\$ENV{VANDREL_TEST_EACH}\")\n${perTest}else()\n${perSuite}endif()\n")
