# Lightmaps computed, stored and read back by the engine run as a user
# would: the calc example in a data folder without stored lightmaps writes
# the cache file and one PNG per face group and reports its progress; the
# load example then reads them back in a second run.
set(radiosity_body [=[
  cp -r Data "$2/Data" && rm -f "$2"/Data/radroom.gfx "$2"/Data/radroom_*_lite.png "$2"/Data/screen*.png ||
    exit 1
  out=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "@EXAMPLES@/radiosity_calc.vcmd") ||
    { echo "calc run failed"; exit 1; }
  printf '%s\n' "$out" | grep -q '^radiosity: 472 of 472 faces, ' || { echo "no progress: $out"; exit 1; }
  test -s "$2/Data/radroom.gfx" || { echo "no cache file"; exit 1; }
  for n in 00 10 20 30 40 50 60; do
    test -s "$2/Data/radroom_${n}_lite.png" || { echo "no lightmap $n"; exit 1; }
  done
  out=$("$2/vandrel" --windowed --size 320x200 --mono --frames 5 --script "@EXAMPLES@/radiosity_load.vcmd" \
    --screenshot) || { echo "load run failed"; exit 1; }
  printf '%s' "$out" | grep -q 'radiosity:' && { echo "the load run computed"; exit 1; }
  test -s "$2/Data/screen1.png"
]=])
string(REPLACE "@EXAMPLES@" "${CMAKE_SOURCE_DIR}/examples" radiosity_body "${radiosity_body}")
vandrel_command_line_test(RadiosityComputesStoresAndReloads "${radiosity_body}" COPY)
