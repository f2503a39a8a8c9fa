#!/usr/bin/env bash
# Cross-builds Vandrel's Windows dependencies with MinGW-w64 from Debian 12 source packages.
#
#   scripts/windows/build-deps.sh            build what is missing, print the prefix
#   scripts/windows/build-deps.sh --prefix   only print the prefix
#
# The versions are pinned in deps.txt. Sources come from the Debian archive that apt is
# already set up for, through a private deb-src list: the system's apt configuration is left
# as it is. Everything lands outside the clone:
#   $VANDREL_WINDOWS_CACHE (default ~/.cache/vandrel-windows)
#     mingw64-<hash of deps.txt>/   the prefix: include/, lib/, bin/, stamps/, logs/
#     sources/                      downloaded source packages, kept for rebuilds
#     apt/                          the private source lists
#     work/                         unpacked sources and build trees while building
#     wine-prefix/                  Wine's prefix for running the results
# A dependency whose stamp matches its version and recipe is not built again, so a second
# run takes seconds. Builds run at the lowest priority with at most VANDREL_WINDOWS_JOBS
# (default 2) jobs; VANDREL_WINDOWS_KEEP_WORK=1 keeps the build trees.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps_file=$here/deps.txt
triple=x86_64-w64-mingw32

cache=${VANDREL_WINDOWS_CACHE:-$HOME/.cache/vandrel-windows}
# Named after the versions, not the comments (the toolchain file computes the same name).
key=mingw64-$(grep -E '^[^#]' "$deps_file" | sha256sum | cut -c1-12)
prefix=$cache/$key
sources=$cache/sources
apt_dir=$cache/apt
work=$cache/work/$key
jobs=${VANDREL_WINDOWS_JOBS:-2}

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi

log() { echo "build-deps: $*" >&2; }
die() { log "$*"; exit 1; }

# ---- tools ---------------------------------------------------------------------------------

tools=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 cmake ninja-build dpkg-dev
       nasm xvfb xauth)

install_tools() {
  local missing=() p
  for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  log "installing ${missing[*]}"
  # Another apt run on the machine holds the lock for a while: wait for it rather than fail.
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    "${missing[@]}" >/dev/null
}

# ---- sources -------------------------------------------------------------------------------

apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/debian-src.sources" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Sandbox::User=root)  # the private folders are not the _apt user's
apt_ready=0

# The system's Debian entries with deb-src in place of deb: same archive, same suites, same keys.
write_source_list() {
  local out=$apt_dir/debian-src.sources
  if [ -n "${VANDREL_WINDOWS_APT_SOURCES:-}" ]; then
    cp "$VANDREL_WINDOWS_APT_SOURCES" "$out"
  elif [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$out"
  else
    # Older one-line lists: turn each Debian "deb" line into a deb822 entry.
    local file
    : > "$out"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      awk '$1 == "deb" && $2 !~ /^\[/ && $2 ~ /debian/ {
             printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $2, $3
             for (i = 4; i <= NF; ++i) printf " %s", $i
             printf "\n\n" }' "$file" >> "$out"
    done
  fi
  [ -s "$out" ] || die "found no Debian archive in apt's sources; set VANDREL_WINDOWS_APT_SOURCES to a deb822 deb-src file"
}

prepare_apt() {
  [ "$apt_ready" = 1 ] && return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$sources"
  write_source_list
  log "reading the archive's source index"
  apt-get "${apt_opts[@]}" update -qq || die "apt-get update on the private deb-src list failed"
  apt_ready=1
}

# fetch PACKAGE VERSION: downloads the source package once into $sources.
fetch() {
  local pkg=$1 version=$2 upstream_version=${2#*:}
  local dsc=$sources/${pkg}_${upstream_version}.dsc
  [ -f "$dsc" ] && return 0
  prepare_apt
  log "fetching $pkg $version"
  # apt checks every file against the signed index.
  (cd "$sources" && apt-get "${apt_opts[@]}" -qq \
     source --download-only "$pkg=$version" >/dev/null) ||
    die "could not fetch $pkg $version (no longer in the archive? pin another version in deps.txt)"
}

# unpack PACKAGE VERSION: a fresh copy with Debian's patches applied; prints its folder.
unpack() {
  local pkg=$1 version=$2 upstream_version=${2#*:}
  local dir=$work/src/$pkg
  rm -rf "$dir"
  mkdir -p "$work/src"
  dpkg-source -x "$sources/${pkg}_${upstream_version}.dsc" "$dir" >"$prefix/logs/$pkg-unpack.log" 2>&1 ||
    die "dpkg-source could not unpack $pkg (see $prefix/logs/$pkg-unpack.log)"
  echo "$dir"
}

# ---- building ------------------------------------------------------------------------------

run() { nice -n 19 "$@"; }

# configure NAME SOURCE_DIR [cmake options...]: a fresh build tree set up with the toolchain.
configure() {
  local name=$1 src=$2
  shift 2
  rm -rf "$work/build/$name"
  run cmake -S "$src" -B "$work/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVANDREL_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

# compile NAME [cmake --build options...]
compile() {
  local name=$1
  shift
  run cmake --build "$work/build/$name" -j "$jobs" "$@"
}

install_tree() { run cmake --install "$work/build/$1"; }

# Static: every .exe (each test binary too) then runs under Wine with nothing to copy beside it.
build_sdl2() {
  configure sdl2 "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  compile sdl2
  install_tree sdl2
}

# Only the libraries the engine links, plus BulletSoftBody, which CMake's FindBullet requires.
build_bullet() {
  local src=$1 lib
  local libs=(LinearMath BulletCollision BulletDynamics BulletSoftBody)
  configure bullet "$src" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON  # only the demos draw; its wrapped commands break FindOpenGL
  compile bullet --target "${libs[@]}"
  # Laid out as Bullet's own install does: headers under include/bullet, archives in lib.
  mkdir -p "$prefix/include/bullet" "$prefix/lib"
  cp "$src"/src/btBulletCollisionCommon.h "$src"/src/btBulletDynamicsCommon.h "$prefix/include/bullet/"
  for lib in "${libs[@]}"; do
    (cd "$src/src" && find "$lib" -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
    cp "$work/build/bullet/lib/lib$lib.a" "$prefix/lib/"
  done
}

build_googletest() {
  configure googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  compile googletest
  install_tree googletest
}

# Header-only, laid out as Debian's libstb-dev: #include <stb/stb_image.h>.
build_stb() {
  mkdir -p "$prefix/include/stb"
  cp "$1/stb_image.h" "$1/stb_image_write.h" "$prefix/include/stb/"
}

# Installed by hand: zlib's own install puts a DLL's import library first in the search.
build_zlib() {
  configure zlib "$1"
  compile zlib --target zlibstatic
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$work/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$1/zlib.h" "$work/build/zlib/zconf.h" "$prefix/include/"
}

build_libpng() {
  configure libpng "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
  compile libpng
  install_tree libpng
}

# The libjpeg 6b interface, as Debian's libjpeg62-turbo; SIMD needs nasm.
build_libjpeg() {
  configure libjpeg "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
  compile libjpeg
  install_tree libjpeg
  rm -f "$prefix"/bin/{cjpeg,djpeg,jpegtran,rdjpgcom,wrjpgcom}.exe
}

# Built by freeimage/CMakeLists.txt (see there for the formats left out). The archive gets
# its codecs' objects added, so the engine's find_library(freeimage) alone links.
build_freeimage() {
  local merge=$work/build/freeimage-merge lib
  configure freeimage "$here/freeimage" -DFREEIMAGE_SOURCE_DIR="$1"
  compile freeimage
  install_tree freeimage
  rm -rf "$merge"
  for lib in png16 jpeg z; do
    mkdir -p "$merge/$lib"
    (cd "$merge/$lib" && "$triple-ar" x "$prefix/lib/lib$lib.a")
  done
  # q appends without replacing: members of the same name from two archives both stay.
  "$triple-ar" q "$prefix/lib/libfreeimage.a" "$merge"/*/*
  "$triple-ranlib" "$prefix/lib/libfreeimage.a"
}

# ---- main ----------------------------------------------------------------------------------

# A stamp holds the version and a hash of the recipe and of the stamps of what it uses:
# editing a build function (or the files in a folder named after the dependency), or
# rebuilding a library it uses, builds it again.
stamp_text() {
  local name=$1 pkg=$2 version=$3 uses=$4 recipe used
  recipe=$( { declare -f "build_$name" configure compile install_tree; cat "$toolchain";
              if [ -d "$here/$name" ]; then cat "$here/$name"/*; fi
              for used in ${uses//,/ }; do cat "$prefix/stamps/$used"; done; } |
            sha256sum | cut -c1-16)
  echo "$pkg $version $recipe"
}

main() {
  local total_start=$SECONDS name pkg version uses built=() skipped=()
  install_tools
  mkdir -p "$prefix/stamps" "$prefix/logs"
  cp "$deps_file" "$prefix/deps.txt"
  while read -r name pkg version uses; do
    case "$name" in ''|'#'*) continue ;; esac
    declare -F "build_$name" >/dev/null || die "deps.txt names $name, which has no build_$name recipe"
    local stamp=$prefix/stamps/$name want used
    for used in ${uses//,/ }; do
      [ -f "$prefix/stamps/$used" ] || die "$name uses $used, which deps.txt does not build before it"
    done
    want=$(stamp_text "$name" "$pkg" "$version" "$uses")
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
      skipped+=("$name")
      continue
    fi
    rm -f "$stamp"
    fetch "$pkg" "$version"
    local start=$SECONDS src
    src=$(unpack "$pkg" "$version")
    log "building $name ($pkg $version)"
    # A subshell of its own so that the first failing step stops the recipe (errexit is
    # off inside a function called as a condition).
    set +e
    (set -e; "build_$name" "$src") >"$prefix/logs/$name.log" 2>&1
    local status=$?
    set -e
    if [ $status -ne 0 ]; then
      tail -n 30 "$prefix/logs/$name.log" >&2
      die "$name failed to build; the whole log is $prefix/logs/$name.log"
    fi
    echo "$want" > "$stamp"
    log "built $name in $((SECONDS - start)) s"
    built+=("$name")
    [ "${VANDREL_WINDOWS_KEEP_WORK:-0}" = 1 ] || rm -rf "$src" "$work/build/$name"
  done < "$deps_file"
  [ "${VANDREL_WINDOWS_KEEP_WORK:-0}" = 1 ] || rm -rf "$work"
  if [ ! -f "${WINEPREFIX:-$cache/wine-prefix}/system.reg" ]; then
    local start=$SECONDS
    "$here/wine-run.sh"
    log "made the Wine prefix in $((SECONDS - start)) s"
  fi
  log "built: ${built[*]:-nothing}; already there: ${skipped[*]:-nothing}; $((SECONDS - total_start)) s"
  echo "$prefix"
}

main
