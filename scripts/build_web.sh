#!/usr/bin/env bash
# Builds the game for the browser into build/web/ (armybattle.html, .js, .wasm,
# .data). Every library is built from Debian's source packages with emscripten,
# once, into a cache outside the checkout keyed by compiler and package version;
# later builds reuse it. Emscripten's own ports are not used: they download.
#
#   scripts/build_web.sh             build (installing what is missing)
#   scripts/build_web.sh --serve [P] build, then serve build/web on 127.0.0.1:P (8080)
#   scripts/build_web.sh --deps-only build the library cache only
#
# ARMYBATTLE_JOBS sets the parallel jobs (default: every core);
# ARMYBATTLE_WEB_CACHE the cache folder (default ~/.cache/armybattle-web).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

serve=0
port=8080
deps_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --serve)
      serve=1
      if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then port="$2"; shift; fi
      ;;
    --deps-only) deps_only=1 ;;
    -h | --help)
      sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "build_web: unknown option $1 (see --help)" >&2
      exit 2
      ;;
  esac
  shift
done

jobs="${ARMYBATTLE_JOBS:-$(nproc)}"
cache_root="${ARMYBATTLE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/armybattle-web}"
# The machine's node may not be Debian's; emscripten's optimiser needs Debian's acorn.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 -q "$@"
}

# --- the compiler and the system headers ------------------------------------
need=()
for p in emscripten node-acorn dpkg-dev cmake make python3 nlohmann-json3-dev libcli11-dev \
  libstb-dev fonts-wqy-microhei; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
updated=0
if [ ${#need[@]} -gt 0 ]; then
  echo "build_web: installing ${need[*]}" >&2
  apt_get update
  updated=1
  apt_get install -y --no-install-recommends "${need[@]}"
fi

# Source packages need deb-src entries beside the deb ones.
sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources"; then
  echo "build_web: adding deb-src to $sources" >&2
  "${SUDO[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  updated=0
fi
if ! apt-get source --print-uris -q bullet 2>/dev/null | grep -q '\.dsc'; then
  [ "$updated" -eq 1 ] || apt_get update
fi

emver="$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')"
cache="$cache_root/emscripten-${emver:-unknown}"
mkdir -p "$cache"

# The source version apt would fetch, from the name of its .dsc.
src_version() {
  apt-get source --print-uris -q "$1" 2>/dev/null | awk '/\.dsc/ {print $2; exit}' |
    sed "s/^$1_//; s/\.dsc$//"
}

# Fetches and unpacks a source package into a fresh folder; prints the tree.
fetch_source() {
  local pkg="$1" work="$2"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -q "$pkg" >fetch.log 2>&1) || {
    cat "$work/fetch.log" >&2
    return 1
  }
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

emcmake_build() {
  local src="$1" bld="$2" prefix="$3"
  shift 3
  emcmake cmake -S "$src" -B "$bld" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefixes" -DCMAKE_FIND_ROOT_PATH="$prefixes" "$@" >"$bld.configure.log" 2>&1 ||
    { cat "$bld.configure.log" >&2; return 1; }
}

build_bullet() {
  local src="$1" prefix="$2" bld="$1/../build"
  emcmake_build "$src" "$bld" "$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON
  emmake make -C "$bld" -j "$jobs" install
}

build_recast() {
  local src="$1" prefix="$2" bld="$1/../build"
  emcmake_build "$src" "$bld" "$prefix" -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
    -DRECASTNAVIGATION_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF
  emmake make -C "$bld" -j "$jobs" install
}

build_sdl2() {
  local src="$1" prefix="$2" bld="$1/../build"
  emcmake_build "$src" "$bld" "$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  emmake make -C "$bld" -j "$jobs" install
}

build_freetype() {
  local src="$1" prefix="$2" bld="$1/../build"
  emcmake_build "$src" "$bld" "$prefix" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_ZLIB=ON
  emmake make -C "$bld" -j "$jobs" install
}

build_sdl2_ttf() {
  local src="$1" prefix="$2" bld="$1/../build"
  emcmake_build "$src" "$bld" "$prefix" -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  emmake make -C "$bld" -j "$jobs" install
  # Its CMake build installs no pkg-config file; the game looks for one.
  if [ ! -f "$prefix/lib/pkgconfig/SDL2_ttf.pc" ]; then
    mkdir -p "$prefix/lib/pkgconfig"
    printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
      'Name: SDL2_ttf' 'Description: text drawing for SDL2' 'Version: 2.20.1' 'Requires: sdl2 freetype2' \
      'Libs: -L${libdir} -lSDL2_ttf' 'Cflags: -I${includedir}/SDL2' >"$prefix/lib/pkgconfig/SDL2_ttf.pc"
  fi
}

build_openssl() {
  local src="$1" prefix="$2"
  # Not through emconfigure: it doubles the compiler's prefix ("ememcc").
  (cd "$src" && ./Configure linux-generic32 no-asm no-threads no-shared no-dso no-engine no-tests \
    no-ui-console CC=emcc AR=emar RANLIB=emranlib --prefix="$prefix" --libdir=lib >configure.log 2>&1 ||
    { cat configure.log >&2; exit 1; })
  make -C "$src" -j "$jobs" build_libs >"$src/../make.log" 2>&1 || { tail -50 "$src/../make.log" >&2; return 1; }
  make -C "$src" install_dev >>"$src/../make.log" 2>&1 || { tail -50 "$src/../make.log" >&2; return 1; }
}

# Header-only libraries come from the system packages, copied into a prefix of
# their own: pointing the compiler at /usr/include would mix in the host's libc.
# Debian's libstb ships the implementation as a shared library only, so the PNG
# writer is compiled here into a static one.
build_headers() {
  local prefix="$1"
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/share/cmake" "$prefix/lib"
  cp -r /usr/include/nlohmann /usr/include/CLI /usr/include/stb "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/share/cmake/"
  printf '#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb/stb_image_write.h>\n' >"$prefix/stb.c"
  emcc -O2 -I"$prefix/include" -c "$prefix/stb.c" -o "$prefix/stb.o"
  emar rcs "$prefix/lib/libstb.a" "$prefix/stb.o"
  rm -f "$prefix/stb.c" "$prefix/stb.o"
}

# Builds one package into $cache/<name>-<version> unless that is done already.
# The prefix is written under a temporary name and renamed when complete, so
# an interrupted build is never taken for a finished one.
declare -A prefix_of
prepare() {
  local name="$1" pkg="$2" builder="$3" version prefix
  if [ "$pkg" = "-" ]; then
    version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)+$(dpkg-query -W -f='${Version}' libcli11-dev)+$(dpkg-query -W -f='${Version}' libstb-dev)"
  else
    version="$(src_version "$pkg")"
    [ -n "$version" ] || { echo "build_web: no source package $pkg (deb-src missing?)" >&2; return 1; }
  fi
  prefix="$cache/$name-${version//[:~]/_}"
  prefix_of[$name]="$prefix"
}

build_one() {
  local name="$1" pkg="$2" builder="$3" prefix="${prefix_of[$1]}"
  [ -f "$prefix/.complete" ] && return 0
  local work="$cache/.work-$name" tmp="$prefix.partial"
  local start=$SECONDS
  rm -rf "$tmp"
  if [ "$pkg" = "-" ]; then
    "$builder" "$tmp"
  else
    local src
    src="$(fetch_source "$pkg" "$work")"
    "$builder" "$src" "$tmp" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; return 1; }
  fi
  # Installed config files name the temporary prefix; point them at the final one.
  local f
  for f in $(grep -rlIF "$tmp" "$tmp" 2>/dev/null || true); do sed -i "s|$tmp|$prefix|g" "$f"; done
  touch "$tmp/.complete"
  rm -rf "$prefix" "$work"
  mv "$tmp" "$prefix"
  echo "build_web: built $(basename "$prefix") in $((SECONDS - start)) s" >&2
}

prepare headers - build_headers
prepare bullet bullet build_bullet
prepare recast recastnavigation build_recast
prepare sdl2 libsdl2 build_sdl2
prepare freetype freetype build_freetype
prepare sdl2_ttf libsdl2-ttf build_sdl2_ttf
prepare openssl openssl build_openssl
prefixes="$(IFS=';'; echo "${prefix_of[*]}")"

# A subshell cannot wait for its sibling; it waits for its finished mark instead.
wait_for() {
  while kill -0 "$1" 2>/dev/null; do sleep 1; done
  [ -f "${prefix_of[freetype]}/.complete" ]
}

deps_start=$SECONDS
# Independent packages build side by side; SDL2_ttf needs SDL2 and freetype.
pids=()
build_one headers - build_headers &
pids+=($!)
build_one bullet bullet build_bullet &
pids+=($!)
build_one recast recastnavigation build_recast &
pids+=($!)
build_one openssl openssl build_openssl &
pids+=($!)
build_one freetype freetype build_freetype &
freetype_pid=$!
pids+=($freetype_pid)
(build_one sdl2 libsdl2 build_sdl2 && wait_for "$freetype_pid" && build_one sdl2_ttf libsdl2-ttf build_sdl2_ttf) &
pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { echo "build_web: a library failed to build" >&2; exit 1; }
echo "build_web: libraries ready in $((SECONDS - deps_start)) s ($cache)" >&2
[ "$deps_only" -eq 0 ] || exit 0

# --- the game ----------------------------------------------------------------
game_start=$SECONDS
mkdir -p "$root/build"
pkgconfig=""
for name in "${!prefix_of[@]}"; do
  pkgconfig+="${prefix_of[$name]}/lib/pkgconfig:${prefix_of[$name]}/share/pkgconfig:"
done
export PKG_CONFIG_PATH="$pkgconfig"
export PKG_CONFIG_LIBDIR="$pkgconfig"
export ARMYBATTLE_WEB_PREFIXES="$prefixes"
export ARMYBATTLE_WEB_OPENSSL="${prefix_of[openssl]}"
# CMake keeps the library paths it found; with another cache folder they are stale.
stamp="$root/build/web-cmake/armybattle-prefixes.txt"
if [ -f "$root/build/web-cmake/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$prefixes" ]; then
  rm -f "$root/build/web-cmake/CMakeCache.txt"
fi
mkdir -p "$root/build/web-cmake"
printf '%s' "$prefixes" >"$stamp"
cmake --preset web -DARMYBATTLE_WERROR=ON >"$root/build/web-configure.log" 2>&1 ||
  { cat "$root/build/web-configure.log" >&2; exit 1; }
cmake --build --preset web -j "$jobs"
echo "build_web: game built in $((SECONDS - game_start)) s" >&2
ls -l "$root/build/web"

if [ "$serve" -eq 1 ]; then
  echo "build_web: serving http://127.0.0.1:$port/armybattle.html (Ctrl-C stops)" >&2
  cd "$root/build/web" && exec python3 -m http.server "$port" --bind 127.0.0.1
fi
