#!/bin/sh
# The Windows module library must be a 32-bit x86 DLL (PE32, i386) whose export
# table names GetKesh2Module and nothing else, undecorated, as the framework
# looks it up.
# Usage: check_exports_pe.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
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
