# The executable driven by real X input: xdotool sends key presses, a drag
# and wheel notches through the X server (XTEST), as a person's keyboard and
# mouse would, to the engine on an X server of the test's own. Each press
# must act before the next one is sent. Skipped without xdotool, xvfb-run or
# python3 (the README's set-up installs them).
foreach(mode windowed fullscreen)
  set(x_input_body [=[
  for tool in xdotool xvfb-run xauth python3; do
    command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
  done
  cp -r Data "$2/Data" || exit 1
  xvfb-run -a -s "-screen 0 800x500x24" \
    sh "@DIR@/x_input_drive.sh" "$2/vandrel" "$(dirname "$1")/vandrel-cmd" @MODE@ \
      "@DIR@/x_input_halves.py"
]=])
  string(REPLACE "@DIR@" "${CMAKE_CURRENT_SOURCE_DIR}" x_input_body "${x_input_body}")
  string(REPLACE "@MODE@" "${mode}" x_input_body "${x_input_body}")
  if(mode STREQUAL "windowed")
    set(name XInputWindowed)
  else()
    set(name XInputFullScreen)
  endif()
  vandrel_command_line_test(${name} "${x_input_body}" COPY)
  # Start-up and every wait are slower under the sanitizers.
  set_tests_properties(CommandLine.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
