#!/bin/sh
# The Windows module library must be a 32-bit x86 DLL (PE32, i386) whose export
# table names GetKesh2Module and nothing else, undecorated, as the framework
# looks it up, and which carries its version resource: file and product
# version of this build, its description and the file name it was built as.
# Usage: check_exports_pe.sh OBJDUMP DLL VERSION DESCRIPTION FILE_NAME
set -eu
objdump=$1
dll=$2
version=$3
description=$4
file_name=$5
headers=$("$objdump" -p "$dll")

fail() {
  echo "$dll: $*" >&2
  exit 1
}

printf '%s\n' "$headers" | grep -q 'file format pei-i386$' || fail "not an i386 PE image"
printf '%s\n' "$headers" | grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)$' || fail "not PE32"

# The names follow the "[Ordinal/Name Pointer] Table" heading up to the next
# blank line, one "[ n] Name" a line.
exported=$(printf '%s\n' "$headers" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
       names && /^[[:space:]]*$/ { exit }
       names { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print }' | sort)
if [ "$exported" != "GetKesh2Module" ]; then
  echo "unexpected exports of $dll:" >&2
  echo "$exported" >&2
  exit 1
fi
echo "exports of $dll (PE32, i386): $exported"

# The resource directory must hold a version resource (type 16, RT_VERSION).
printf '%s\n' "$headers" | grep -Eq 'Type Table:|\.rsrc' || fail "no resource section"
printf '%s\n' "$headers" | grep -Eiq 'Entry: ID: 0x0*10[^0-9a-f]' || fail "no version resource (RT_VERSION)"

# Its texts are UTF-16 strings, each key followed by its value.
texts=$(strings -el "$dll")
value_of() {
  printf '%s\n' "$texts" | awk -v key="$1" 'found { print; exit } $0 == key { found = 1 }'
}
expect() {
  actual=$(value_of "$1")
  [ "$actual" = "$2" ] || fail "version resource: $1 is '$actual', expected '$2'"
  echo "version resource: $1 = $actual"
}
expect FileVersion "$version"
expect ProductVersion "$version"
expect FileDescription "$description"
expect OriginalFilename "$file_name"

# The numeric fixed part starts with the signature 0xFEEF04BD, then the
# structure version, then the file version as major<<16|minor, patch<<16|0.
major=${version%%.*}
rest=${version#*.}
minor=${rest%%.*}
patch=${rest#*.}
fixed=$(od -An -tx1 -v "$dll" | tr -d ' \n' | grep -o 'bd04effe00000100.\{16\}' | head -n 1)
[ -n "$fixed" ] || fail "version resource: no fixed file information"
file_version=$(printf '%04x%04x%04x%04x' "$minor" "$major" 0 "$patch" |
  sed 's/\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)\(..\)/\2\1\4\3\6\5\8\7/')
[ "${fixed#bd04effe00000100}" = "$file_version" ] ||
  fail "version resource: fixed file version ${fixed#bd04effe00000100}, expected $file_version for $version"
echo "version resource: fixed file version $version"
