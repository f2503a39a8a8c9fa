# The command queue through real processes (queue_load_test.py): sixteen
# producers of both clients posting at once, producers killed and stopped
# with their window full, a missing asset from every client path, and the
# prompt on a pseudo-terminal. One engine a test, drawing off screen.
find_program(VANDREL_PYTHON python3)
if(VANDREL_PYTHON)
  foreach(group Producers DeadProducers MissingAsset Prompt)
    add_test(NAME QueueLoad.${group}
      COMMAND ${VANDREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/queue_load_test.py -v ${group}Test)
    set_tests_properties(QueueLoad.${group} PROPERTIES TIMEOUT 600 ENVIRONMENT
      "VANDREL_BIN=${VANDREL_BIN_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/python:${CMAKE_SOURCE_DIR}/python/tests;PYTHONPYCACHEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/pycache;ASAN_OPTIONS=detect_leaks=0")
  endforeach()
  # Seventeen processes at once: not beside other tests on a small machine.
  set_tests_properties(QueueLoad.Producers QueueLoad.DeadProducers PROPERTIES PROCESSORS 2)
else()
  message(STATUS "python3 not found: the queue's load tests are left out")
endif()
