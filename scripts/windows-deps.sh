#!/usr/bin/env bash
# Prepares everything the 32-bit Windows (i686-w64-mingw32, POSIX threads)
# cross build of the module needs, cached inside BUILD_DIR (make test-windows
# uses build-windows/deps):
#   BUILD_DIR/prefix       cross-built Boost.Filesystem, yaml-cpp and GoogleTest,
#                          the nlohmann-json and CLI11 headers (WIN_DEPS_PREFIX)
#   BUILD_DIR/wineprefix   private Wine prefix, drive D: -> $WIN_D_DRIVE
#   BUILD_DIR/wineprefix-nod  the same prefix without a D: drive
#   BUILD_DIR/apt          private apt state used only to fetch the boost and
#                          yaml-cpp sources
#   BUILD_DIR/timings.log  seconds spent per step (appended on every run)
# Every step is skipped when its result is already there: re-running is cheap.
#
# Usage: scripts/windows-deps.sh BUILD_DIR [D_DRIVE_DIR]
#   D_DRIVE_DIR (or env WIN_D_DRIVE) defaults to BUILD_DIR/d_drive.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [D_DRIVE_DIR]" >&2; exit 2; }
mkdir -p "$1"
BUILD_DIR=$(cd "$1" && pwd)
D_DRIVE=${2:-${WIN_D_DRIVE:-$BUILD_DIR/d_drive}}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
TOOLCHAIN=$ROOT/cmake/toolchain-i686-w64-mingw32.cmake
PREFIX=$BUILD_DIR/prefix
JOBS=$(nproc)
mkdir -p "$PREFIX"

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo

log() { echo "== windows-deps: $*" >&2; }

# step NAME CHECK FUNCTION: run FUNCTION unless CHECK (a command) says the
# result is already there; record the duration. The results themselves are
# checked, not stamp files, so a half-deleted cache or a new machine with an
# old BUILD_DIR is repaired.
step() {
    local name=$1 check=$2 fn=$3
    if eval "$check"; then log "$name: cached"; return; fi
    log "$name ..."
    local t0=$SECONDS
    "$fn"
    eval "$check" || { log "$name: failed (check: $check)"; return 1; }
    echo "$name $((SECONDS - t0))s $(date -u +%FT%TZ)" >>"$BUILD_DIR/timings.log"
    log "$name done in $((SECONDS - t0))s"
}

# apt/dpkg may be busy because another process installs at the same time:
# retry only on lock errors, fail at once on anything else.
apt_retry() {
    local i out
    for i in $(seq 1 60); do
        if out=$("$@" 2>&1); then printf '%s\n' "$out" | tail -n 3; return 0; fi
        if printf '%s' "$out" | grep -qiE 'could not get lock|unable to lock|is another process using it'; then
            log "apt is locked, waiting (try $i)"; sleep 10; continue
        fi
        printf '%s\n' "$out" >&2; return 1
    done
    log "apt stayed locked"; return 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# ---------------------------------------------------------------- packages
PKGS=(g++-mingw-w64-i686-posix wine wine32:i386 libboost1.81-dev googletest
      nlohmann-json3-dev libcli11-dev cmake ninja-build xz-utils patch file)
do_packages() {
    local missing=() p
    for p in "${PKGS[@]}"; do installed "$p" || missing+=("$p"); done
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    apt_retry $SUDO apt-get update
    # Recommends are skipped: headless test runs need none of them.
    apt_retry $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y \
        --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# ------------------------------------------------------- boost source fetch
APT=$BUILD_DIR/apt
APT_OPTS=(-o "Dir::Etc::SourceList=$APT/sources.list" -o Dir::Etc::SourceParts=-
          -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache")
# Reuse the bookworm main mirror the machine already uses, as a deb-src line.
mirror_uri() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        uri=$(awk 'BEGIN{RS="";FS="\n"}
                   /Suites:[^\n]*bookworm( |$|\n)/ && /Components:[^\n]*main/ {
                     for (i=1;i<=NF;i++) if ($i ~ /^URIs:/) { split($i,a," "); print a[2]; exit } }' "$f")
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        uri=$(awk '$1=="deb" { for (i=2;i<=NF;i++) if ($i ~ /:\/\//) { if ($(i+1)=="bookworm") print $i; break } }' "$f" | head -n1)
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    echo http://deb.debian.org/debian
}
private_apt_update() {
    mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(mirror_uri) bookworm main" \
        >"$APT/sources.list"
    apt-get "${APT_OPTS[@]}" update
}
# fetch_source PACKAGE: Debian's source package into BUILD_DIR/src.
fetch_source() {
    # The private download dir is not readable by apt's sandbox user: as root
    # download unsandboxed instead of printing a warning.
    local sb=(); [ "$(id -u)" -ne 0 ] || sb=(-o APT::Sandbox::User=root)
    mkdir -p "$BUILD_DIR/src"
    ls "$APT"/lists/*Sources* >/dev/null 2>&1 || private_apt_update
    # Lists cached from an earlier run may name a version the mirror dropped.
    (cd "$BUILD_DIR/src" && apt-get "${APT_OPTS[@]}" "${sb[@]}" source --download-only "$1") ||
        { private_apt_update &&
          (cd "$BUILD_DIR/src" && apt-get "${APT_OPTS[@]}" "${sb[@]}" source --download-only "$1"); }
}
do_boost_fetch() { fetch_source boost1.81; }
do_yaml_fetch() { fetch_source yaml-cpp; }

# apply_debian_patches SRC_DIR [FILTER]: the patches of the Debian tarball
# unpacked in SRC_DIR (only those whose diff names FILTER, if given).
apply_debian_patches() {
    local dir=$1 filter=${2:-} p
    [ -f "$dir/debian/patches/series" ] || return 0
    while read -r p _; do
        case "$p" in ''|'#'*) continue;; esac
        if [ -z "$filter" ] || grep -q "^+++ .*$filter" "$dir/debian/patches/$p"; then
            log "applying debian patch $p"
            (cd "$dir" && patch -p1 --no-backup-if-mismatch <"debian/patches/$p" >/dev/null)
        fi
    done <"$dir/debian/patches/series"
}

# ------------------------------------------------------- boost.filesystem
BOOST_SRC=$BUILD_DIR/src/boost-filesystem
do_boost_build() {
    local orig deb
    orig=$(ls "$BUILD_DIR"/src/boost1.81_*.orig.tar.* | head -n1)
    deb=$(ls "$BUILD_DIR"/src/boost1.81_*.debian.tar.* | head -n1)
    rm -rf "$BOOST_SRC"; mkdir -p "$BOOST_SRC"
    tar -xf "$orig" -C "$BOOST_SRC" --strip-components=1 --wildcards '*/libs/filesystem/src/*' '*/libs/filesystem/config/*'
    # Apply the Debian patches that touch these sources so the compiled part
    # matches the (patched) headers in /usr/include/boost.
    tar -xf "$deb" -C "$BOOST_SRC"
    apply_debian_patches "$BOOST_SRC" libs/filesystem/src/

    # Boost headers are target independent: expose only /usr/include/boost to
    # the cross compiler (never all of /usr/include, that is glibc's).
    mkdir -p "$PREFIX/include" "$PREFIX/lib"
    ln -sfn /usr/include/boost "$PREFIX/include/boost"

    local obj=$BUILD_DIR/build/boost-filesystem f
    rm -rf "$obj"; mkdir -p "$obj"
    local cxx=(i686-w64-mingw32-g++-posix -std=c++17 -isystem "$PREFIX/include")
    # Same configure probes as boost's Jamfile, run with the cross compiler.
    local defs=(-DBOOST_FILESYSTEM_SOURCE -DBOOST_FILESYSTEM_STATIC_LINK=1
                -DBOOST_ALL_NO_LIB -DBOOST_USE_WINDOWS_H -DWIN32_LEAN_AND_MEAN
                -DNOMINMAX -D_SCL_SECURE_NO_WARNINGS -D_CRT_SECURE_NO_WARNINGS)
    local syslibs=
    probe() {
        "${cxx[@]}" -I"$BOOST_SRC/libs/filesystem/src" "$BOOST_SRC/libs/filesystem/config/$1.cpp" \
            -o "$obj/$1.exe" "${@:2}" >"$obj/$1.log" 2>&1
    }
    if probe has_bcrypt -lbcrypt; then
        defs+=(-DBOOST_FILESYSTEM_HAS_BCRYPT); syslibs=bcrypt
    else
        defs+=(-DBOOST_FILESYSTEM_HAS_WINCRYPT); syslibs=advapi32
    fi
    probe has_attribute_init_priority && defs+=(-DBOOST_FILESYSTEM_HAS_INIT_PRIORITY)
    # GCC 12's libstdc++ offers std::atomic_ref only in C++20; in C++17 the
    # header-only boost::atomic_ref is used. Only lock-free sizes are used on
    # i686, so the compiled boost_atomic part (lock pool, waiting) is unneeded;
    # a missing symbol would show up when the module links.
    probe has_cxx20_atomic_ref || defs+=(-DBOOST_FILESYSTEM_NO_CXX20_ATOMIC_REF)
    log "boost.filesystem defines: ${defs[*]} (links: $syslibs)"
    for f in "$BOOST_SRC"/libs/filesystem/src/*.cpp; do
        "${cxx[@]}" -O2 -DNDEBUG "${defs[@]}" -I"$BOOST_SRC/libs/filesystem/src" \
            -c "$f" -o "$obj/$(basename "$f" .cpp).o" &
    done
    wait
    for f in "$BOOST_SRC"/libs/filesystem/src/*.cpp; do
        [ -s "$obj/$(basename "$f" .cpp).o" ] || { log "compile failed: $f"; return 1; }
    done
    rm -f "$PREFIX/lib/libboost_filesystem.a"
    i686-w64-mingw32-ar rcs "$PREFIX/lib/libboost_filesystem.a" "$obj"/*.o

    # A BoostConfig so that the project's find_package(Boost ... COMPONENTS
    # filesystem system date_time) is the same call as on Linux.
    local cfg=$PREFIX/lib/cmake/Boost-1.81.0
    mkdir -p "$cfg"
    sed "s|@WIN_BOOST_FS_SYSLIBS@|$syslibs|" "$ROOT/cmake/WinBoostConfig.cmake" >"$cfg/BoostConfig.cmake"
    cat >"$cfg/BoostConfigVersion.cmake" <<'EOF'
set(PACKAGE_VERSION 1.81.0)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
EOF
}

# ------------------------------------------------------------- googletest
do_gtest() {
    local b=$BUILD_DIR/build/googletest
    rm -rf "$b"
    cmake -S /usr/src/googletest -B "$b" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DWIN_DEPS_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$b" -j "$JOBS"
    cmake --install "$b" >/dev/null
}

# -------------------------------------------------------------- yaml-cpp
# Compiled, so cross-built (static) from Debian's yaml-cpp source package with
# Debian's patches; the project uses its installed CMake package.
do_yaml() {
    local src=$BUILD_DIR/src/yaml-cpp b=$BUILD_DIR/build/yaml-cpp
    rm -rf "$src" "$b"; mkdir -p "$src"
    tar -xf "$(ls "$BUILD_DIR"/src/yaml-cpp_*.orig.tar.* | head -n1)" -C "$src" --strip-components=1
    tar -xf "$(ls "$BUILD_DIR"/src/yaml-cpp_*.debian.tar.* | head -n1)" -C "$src"
    apply_debian_patches "$src"
    cmake -S "$src" -B "$b" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DWIN_DEPS_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DYAML_BUILD_SHARED_LIBS=OFF -DYAML_CPP_BUILD_TESTS=OFF \
        -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF >/dev/null
    cmake --build "$b" -j "$JOBS"
    cmake --install "$b" >/dev/null
}

# ---------------------------------------------- nlohmann-json and CLI11
# Header only and target independent: their headers and CMake packages are
# offered inside the prefix, since the cross build must not search /usr.
do_header_only() {
    mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
    ln -sfn /usr/include/nlohmann "$PREFIX/include/nlohmann"
    ln -sfn /usr/include/CLI "$PREFIX/include/CLI"
    local pkg
    for pkg in nlohmann_json CLI11; do
        rm -rf "$PREFIX/share/cmake/$pkg"
        cp -r "/usr/share/cmake/$pkg" "$PREFIX/share/cmake/$pkg"
    done
}

# ------------------------------------------------------------------- wine
WINEPREFIX_DIR=$BUILD_DIR/wineprefix
do_wine() {
    rm -rf "$WINEPREFIX_DIR"
    # No display, no debug noise, and mscoree/mshtml disabled so wineboot does
    # not try to offer the Mono/Gecko installers.
    env -u DISPLAY WINEPREFIX="$WINEPREFIX_DIR" WINEARCH=win32 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
    env WINEPREFIX="$WINEPREFIX_DIR" wineserver -w
}

# Runs every time (cheap): the D: mapping may point somewhere else next time,
# and the runner script bakes in the current paths.
write_env() {
    mkdir -p "$D_DRIVE" "$PREFIX/bin"
    ln -sfn "$D_DRIVE" "$WINEPREFIX_DIR/dosdevices/d:"
    # A second prefix without D: for tests of the "no D: drive" case. It
    # shares C: with the main prefix (only the registry and the drive links are
    # its own), so it costs a few MB instead of a 600 MB copy.
    local nod=$BUILD_DIR/wineprefix-nod
    rm -rf "$nod"; mkdir -p "$nod/dosdevices"
    cp -a "$WINEPREFIX_DIR"/*.reg "$WINEPREFIX_DIR/.update-timestamp" "$nod/"
    ln -s "$WINEPREFIX_DIR/drive_c" "$nod/dosdevices/c:"
    ln -s / "$nod/dosdevices/z:"
    local gccdir
    gccdir=$(dirname "$(i686-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
    local wpthr
    wpthr=$(dirname "$(realpath "$(i686-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
    cat >"$BUILD_DIR/wine-env.conf" <<EOF
WIN_DEPS_PREFIX='$PREFIX'
WINEPREFIX='$WINEPREFIX_DIR'
WINEPREFIX_NO_D='$nod'
WIN_D_DRIVE='$D_DRIVE'
WIN_RUNTIME_DLL_DIRS='$gccdir:$wpthr'
EOF
    # The emulator CMake/CTest call for every .exe: it sets the environment
    # itself so ctest works without sourcing anything first.
    # Wine's server and background services (services.exe, explorer, ...)
    # inherit stdout/stderr of the process that starts them, and ctest waits
    # for its pipe to close: ~2.5 s extra per test. So they are started here
    # detached, with a 30 s linger, and the test process only connects.
    cat >"$PREFIX/bin/wine-run" <<EOF
#!/bin/sh
WIN_DEPS_DIR='$BUILD_DIR'
. '$HERE/wine-env.sh' || exit 1
if wineserver -p30 </dev/null >/dev/null 2>&1; then
    wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "\$@"
EOF
    chmod +x "$PREFIX/bin/wine-run"
}

all_installed() { local p; for p in "${PKGS[@]}"; do installed "$p" || return 1; done; }
# WIN_DEPS_STEPS="packages boost-fetch" runs only those steps (debugging aid).
want() { case " ${WIN_DEPS_STEPS:-$1} " in *" $1 "*) return 0;; esac; return 1; }
want packages         && step packages all_installed do_packages
want boost-fetch      && step boost-fetch 'ls "$BUILD_DIR"/src/boost1.81_*.orig.tar.* >/dev/null 2>&1' do_boost_fetch
want boost-filesystem && step boost-filesystem '[ -f "$PREFIX/lib/libboost_filesystem.a" ] && [ -f "$PREFIX/lib/cmake/Boost-1.81.0/BoostConfig.cmake" ]' do_boost_build
want googletest       && step googletest '[ -f "$PREFIX/lib/cmake/GTest/GTestConfig.cmake" ]' do_gtest
want yaml-cpp-fetch   && step yaml-cpp-fetch 'ls "$BUILD_DIR"/src/yaml-cpp_*.orig.tar.* >/dev/null 2>&1' do_yaml_fetch
want yaml-cpp         && step yaml-cpp '[ -f "$PREFIX/lib/libyaml-cpp.a" ] && [ -d "$PREFIX/share/cmake/yaml-cpp" -o -d "$PREFIX/lib/cmake/yaml-cpp" ]' do_yaml
want header-only      && step header-only '[ -f "$PREFIX/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ] && [ -f "$PREFIX/share/cmake/CLI11/CLI11Config.cmake" ] && [ -e "$PREFIX/include/nlohmann/json.hpp" ] && [ -e "$PREFIX/include/CLI/CLI.hpp" ]' do_header_only
want wineboot         && step wineboot '[ -f "$WINEPREFIX_DIR/system.reg" ]' do_wine
[ ! -d "$WINEPREFIX_DIR/dosdevices" ] || write_env
log "ready: -DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN -DWIN_DEPS_PREFIX=$PREFIX"
