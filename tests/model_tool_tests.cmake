# vandrel-model run as a user would: info on the three formats, conversion
# of imported and engine-read models, the engine loading what it wrote, and
# the exit codes of bad use and bad files. $1 is the engine; the tool is
# beside it; the fixtures are tests/fixtures/models.
add_dependencies(vandrel_tests vandrel-model)

function(vandrel_model_tool_test name body)
  string(REPLACE "@FIXTURES@" "${CMAKE_SOURCE_DIR}/tests/fixtures/models" body "${body}")
  string(REPLACE "@MAKER@" "${CMAKE_SOURCE_DIR}/tools/make_model_fixtures.py" body "${body}")
  vandrel_command_line_test(${name} "tool=\"$(dirname \"$1\")/vandrel-model\"; ${body}" ${ARGN})
endfunction()

vandrel_model_tool_test(ModelToolInfoOnEachFormat [=[
  expect() {  # file, then lines that must all be in its info
    out=$("$tool" info "@FIXTURES@/$1") || { echo "info $1 failed"; exit 1; }
    shift
    for line in "$@"; do
      printf '%s\n' "$out" | grep -qxF "$line" || { printf 'missing "%s" in:\n%s\n' "$line" "$out"; exit 1; }
    done
  }
  expect panel.gfx "format: gfx version 2 (little-endian)" "surfaces: 2" "vertices: 7" "faces: 3" \
    "groups: 2" 'textures: 1 "stone"' "lightmap records: 6" "bounds: (0 0 0) to (1 1 2)"
  expect panel_big_endian.gfx "format: gfx version 2 (big-endian)" "lightmap records: 6"
  expect two_objects.3ds "format: 3ds" "surfaces: 2" "faces: 3" 'textures: 1 "brick"' \
    "bounds: (0 0 -1) to (6 3 0)" 'surface 0 "BOX_LEF": 4 vertices, 4 texture coordinates, 1 groups'
  expect two_blocks.obj "surfaces: 2" "vertices: 7" "faces: 3" "textures: 0"
  # info never rewrites an old file.
  cp "@FIXTURES@/panel_v1.gfx" "$2/old.gfx" && "$tool" info "$2/old.gfx" >/dev/null &&
    cmp -s "@FIXTURES@/panel_v1.gfx" "$2/old.gfx"
]=])

# Imported models become cache files the engine then loads by name.
vandrel_model_tool_test(ModelToolConvertsWhatTheImporterReads [=[
  cp -r Data "$2/Data" || exit 1
  for case in "pyramid.gltf 6" "cube.ply 12" "other_tools.obj 6"; do
    set -- "$1" "$2" $case
    out="$2/Data/m_${3%%.*}.gfx"
    "$tool" convert "@FIXTURES@/$3" "$out" >/dev/null || { echo "convert $3 failed"; exit 1; }
    info=$("$tool" info "$out") || exit 1
    printf '%s\n' "$info" | grep -qx "faces: $4" || { echo "$3:"; printf '%s\n' "$info"; exit 1; }
  done
  # The OBJ the engine's reader cannot take now loads from its cache file.
  cat >"$2/scene.vcmd" <<'END'
scene cleanup
load m_other_tools
object position 0 0 0 -300
load m_pyramid
object position 1 0 0 -300
END
  err=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "$2/scene.vcmd" 2>&1 >"$2/out")
  rc=$?
  printf '%s\n' "$err"; cat "$2/out"
  test $rc -eq 0 && ! grep -q 'script error' "$2/out" && ! printf '%s' "$err" | grep -q 'error'
]=] COPY)

# A mesh of more vertices than 16-bit indices reach is split into surfaces
# that each fit, and none of it is lost.
vandrel_model_tool_test(ModelToolSplitsLargeMeshes [=[
  python3 "@MAKER@" grid "$2/big.obj" 300 || exit 1
  "$tool" convert "$2/big.obj" "$2/big.gfx" >/dev/null || exit 1
  info=$("$tool" info "$2/big.gfx") || exit 1
  printf '%s\n' "$info" | grep -v '^  group'
  printf '%s\n' "$info" | grep -qx 'faces: 180000' &&
  printf '%s\n' "$info" | grep -qx 'bounds: (0 0 0) to (150 0.5 150)' || exit 1
  surfaces=$(printf '%s\n' "$info" | sed -n 's/^surfaces: //p')
  test "$surfaces" -ge 2 || exit 1
  printf '%s\n' "$info" | sed -n 's/^surface [0-9]* "[^"]*": \([0-9]*\) vertices.*/\1/p' |
    while read -r count; do test "$count" -le 65536 || { echo "$count vertices"; exit 1; }; done
]=])

vandrel_model_tool_test(ModelToolEngineReaderConvert [=[
  "$tool" convert --engine-reader "@FIXTURES@/two_objects.3ds" "$2/box.gfx" >/dev/null || exit 1
  info=$("$tool" info "$2/box.gfx") || exit 1
  printf '%s\n' "$info" | grep -qxF 'textures: 1 "brick"' &&
  printf '%s\n' "$info" | grep -qxF 'surface 1 "CHAIR_L": 3 vertices, 3 texture coordinates, 1 groups' ||
    { printf '%s\n' "$info"; exit 1; }
  # The engine's OBJ reader keeps none of these faces, and says so.
  err=$("$tool" convert --engine-reader "@FIXTURES@/other_tools.obj" "$2/wedge.gfx" 2>&1 >/dev/null) ||
    exit 1
  printf '%s' "$err" | grep -q 'other_tools.obj: 5 of 5 face lines not read' || { echo "$err"; exit 1; }
  "$tool" info "$2/wedge.gfx" | grep -qx 'faces: 0'
]=])

vandrel_model_tool_test(ModelToolExitCodes [=[
  for args in "" "info" "info a b" "convert a" "convert a b.obj" "convert --bogus a b.gfx" "frob x"; do
    # shellcheck disable=SC2086
    "$tool" $args >/dev/null 2>&1; rc=$?
    test $rc -eq 2 || { echo "'$args' gave $rc"; exit 1; }
  done
  for file in "@FIXTURES@"/bad_*; do
    err=$("$tool" info "$file" 2>&1 >/dev/null); rc=$?
    test $rc -eq 1 || { echo "info $file gave $rc"; exit 1; }
    printf '%s' "$err" | grep -qF "$file not read: " || { echo "$file: $err"; exit 1; }
  done
  # An unreadable input leaves an existing output as it was.
  cp "@FIXTURES@/panel.gfx" "$2/keep.gfx"
  for args in "$2/none.obj" "--engine-reader @FIXTURES@/bad_face_index.3ds"; do
    # shellcheck disable=SC2086
    err=$("$tool" convert $args "$2/keep.gfx" 2>&1 >/dev/null); rc=$?
    test $rc -eq 1 && test -n "$err" || { echo "convert $args gave $rc: $err"; exit 1; }
    cmp -s "@FIXTURES@/panel.gfx" "$2/keep.gfx" || { echo "output changed"; exit 1; }
  done
  test "$(ls "$2")" = "keep.gfx"
]=])
