# The Python client (python/vandrel), run by its own unittest files: the
# commands and the vocabulary without an engine, the refusals of unsafe
# queue files, the record handshake against a thread playing the engine,
# and a real engine drawing off screen. The vocabulary module
# is written from the C++ client's; the first suite fails when they differ.
find_program(VANDREL_PYTHON python3)
if(VANDREL_PYTHON)
  foreach(suite commands queue_safety handshake engine)
    add_test(NAME Python.${suite}
      COMMAND ${VANDREL_PYTHON} -m unittest -v test_${suite}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/python/tests)
    set_tests_properties(Python.${suite} PROPERTIES TIMEOUT 300 ENVIRONMENT
      "VANDREL_BIN=${VANDREL_BIN_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/python;PYTHONPYCACHEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/pycache;ASAN_OPTIONS=detect_leaks=0")
  endforeach()
else()
  message(STATUS "python3 not found: the Python client's tests are left out")
endif()
