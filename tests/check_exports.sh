#!/bin/sh
# The module library must export GetKesh2Module and nothing else.
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [ "$exported" != "GetKesh2Module" ]; then
  echo "unexpected exports of $1:" >&2
  echo "$exported" >&2
  exit 1
fi
echo "exports of $1: $exported"
