# The committed table of shipped assets is what the tool makes of the data
# folder.
find_program(VANDREL_ASSET_PYTHON python3)
if(VANDREL_ASSET_PYTHON)
  add_test(NAME AssetTable.MatchesTheDataFolder
    COMMAND sh -c [=[
      "$1" "$2" "$3" "$4" "$5" || exit 1
      cmp -s "$5" "$6" && exit 0
      echo "docs/assets.md differs from the data folder; rewrite it with"
      echo "  ninja asset_table"
      diff -u "$6" "$5" | head -40
      exit 1
    ]=] sh ${VANDREL_ASSET_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_asset_table.py
      $<TARGET_FILE:vandrel-model> ${CMAKE_SOURCE_DIR}/data ${CMAKE_CURRENT_BINARY_DIR}/assets.md
      ${CMAKE_SOURCE_DIR}/docs/assets.md)
endif()
