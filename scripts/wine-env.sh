# Source this to run the cross-built Windows binaries under the private Wine
# prefix made by scripts/windows-deps.sh:
#     . scripts/wine-env.sh BUILD_DIR        (or WIN_DEPS_DIR=BUILD_DIR)
# Exports WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES, WINEPATH and
# WIN_DEPS_PREFIX; unsets DISPLAY so nothing tries to open a window.

# sh's "." passes no arguments: there $1 is the caller's, so it is used only
# when it really is a deps dir.
_wd=${WIN_DEPS_DIR:-}
[ -n "${1:-}" ] && [ -f "$1/wine-env.conf" ] && _wd=$1
if [ -z "$_wd" ] || [ ! -f "$_wd/wine-env.conf" ]; then
    echo "wine-env.sh: run scripts/windows-deps.sh BUILD_DIR first, then source with BUILD_DIR" >&2
    return 1 2>/dev/null || exit 1
fi
. "$_wd/wine-env.conf"
# WIN_NO_D_DRIVE=1 selects the twin prefix that has no D: drive.
[ "${WIN_NO_D_DRIVE:-0}" = 1 ] && WINEPREFIX=$WINEPREFIX_NO_D
# WIN_D_DRIVE_DIR (host folder behind D:) is for tests; the deps script
# reads WIN_D_DRIVE as its input, so that name is not exported here.
WIN_D_DRIVE_DIR=$WIN_D_DRIVE; unset WIN_D_DRIVE
export WIN_DEPS_PREFIX WINEPREFIX WIN_D_DRIVE_DIR
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

# The MinGW runtime DLLs (libstdc++-6, libgcc_s_dw2-1, libwinpthread-1) are
# found through WINEPATH instead of being copied next to every binary.
# They must be the -posix ones that the binaries were linked against.
_wp=
_old_ifs=$IFS; IFS=:
for _d in $WIN_RUNTIME_DLL_DIRS; do
    _wp="${_wp:+$_wp;}Z:$(printf '%s' "$_d" | tr / '\\')"
done
IFS=$_old_ifs
export WINEPATH="$_wp${WINEPATH:+;$WINEPATH}"
unset _wd _wp _d _old_ifs
