# The committed keyword reference is what the vocabulary writes, and every
# example script passes the client's check.
add_test(NAME CommandReference.MatchesTheVocabulary
  COMMAND sh -c [=[
    "$1" --write-reference "$2" || exit 1
    cmp -s "$2" "$3" && exit 0
    echo "docs/commands.md differs from the vocabulary; rewrite it with"
    echo "  vandrel-cmd --write-reference docs/commands.md   (or: ninja commands_reference)"
    diff -u "$3" "$2" | head -60
    exit 1
  ]=] sh $<TARGET_FILE:vandrel-cmd> ${CMAKE_CURRENT_BINARY_DIR}/commands.md
    ${CMAKE_SOURCE_DIR}/docs/commands.md)
add_test(NAME CommandReference.ExamplesPassTheCheck
  COMMAND sh -c [=[
    status=0
    for script in "$2"/*.vcmd; do "$1" --check "$script" || status=1; done
    exit $status
  ]=] sh $<TARGET_FILE:vandrel-cmd> ${CMAKE_SOURCE_DIR}/examples)
