#!/usr/bin/env bash
# The zip a Windows user downloads, unzips and runs:
#
#   bash scripts/package-windows.sh [BUILD_DIR [OUT.zip]]
#
# BUILD_DIR (default build-windows) is a cross build made with
# cmake/mingw-w64-x86_64.cmake; when it has no build files yet, the dependencies
# (scripts/windows/build-deps.sh) and the three programs are built into it first.
# The zip (default BUILD_DIR/vandrel-windows.zip) holds one folder, vandrel-windows/:
# vandrel.exe, vandrel-cmd.exe, vandrel-model.exe, Data\, examples\ and
# README-windows.txt. The programs are linked statically: the script checks that
# they import nothing but the system's own DLLs, so there are none to ship.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-windows}
out=${2:-$build/vandrel-windows.zip}
triple=x86_64-w64-mingw32

fail() { echo "package-windows: $*" >&2; exit 1; }

command -v zip >/dev/null || fail "zip is missing (apt-get install zip)"
if [ ! -f "$build/build.ninja" ]; then
  prefix=$(bash scripts/windows/build-deps.sh | tail -n 1)
  nice -n 19 cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVANDREL_WINDOWS_PREFIX="$prefix" -DVANDREL_WERROR=ON -DVANDREL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
nice -n 19 ninja -C "$build" -j2 vandrel vandrel-cmd vandrel-model vandrel_data >/dev/null

programs=(vandrel.exe vandrel-cmd.exe vandrel-model.exe)
# What Windows itself brings; anything else would have to be shipped beside.
system_dlls='^(advapi32|comdlg32|gdi32|glu32|imm32|kernel32|msvcrt|ole32|oleaut32|opengl32|setupapi|shell32|user32|version|winmm|winspool\.drv|ws2_32|bcrypt|dinput8|cfgmgr32|dwmapi)(\.dll)?$'
for program in "${programs[@]}"; do
  [ -f "$build/bin/$program" ] || fail "$build/bin/$program was not built"
  while read -r dll; do
    echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls" ||
      fail "$program needs $dll, which is not part of Windows: link it statically"
  done < <("$triple-objdump" -p "$build/bin/$program" | sed -n 's/^\s*DLL Name: //p')
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/vandrel-windows
mkdir -p "$folder/examples"
for program in "${programs[@]}"; do
  "$triple-strip" -o "$folder/$program" "$build/bin/$program"
done
cp -r "$build/bin/Data" "$folder/Data"
rm -f "$folder"/Data/screen*.png  # screenshots a test run may have left
cp examples/*.vcmd examples/*.png "$folder/examples/"
# Windows' own editor shows line ends as Windows writes them.
sed 's/$/\r/' scripts/windows/README-windows.txt > "$folder/README-windows.txt"

mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
(cd "$stage" && zip -qr -9 "$out" vandrel-windows)
echo "package-windows: $out ($(du -k "$out" | cut -f1) KB)"
