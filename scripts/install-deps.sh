#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install-deps.sh [extra packages...]
# The targets that need more name it here: make lint
# (clang-format clang-tidy), make fuzz (clang libclang-rt-14-dev).
set -eu

packages="cmake ninja-build g++ make binutils doxygen
  libboost1.81-dev libboost-filesystem1.81-dev
  nlohmann-json3-dev libyaml-cpp-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  valgrind
  $*"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
else
  as_root="sudo"
fi

# Another install may hold the package manager's locks (an unattended upgrade,
# a second build): wait for it instead of failing at once. apt-get install
# waits for the dpkg lock itself; apt-get update gives up on the lists lock,
# so it is tried again.
lock_timeout=600
echo "installing:$missing"
attempt=1
until $as_root apt-get -o DPkg::Lock::Timeout=$lock_timeout update -qq; do
  if [ "$attempt" -ge 10 ]; then
    echo "apt-get update failed $attempt times" >&2
    exit 1
  fi
  echo "apt-get update failed (attempt $attempt), another install may hold the lock; again in 30 s" >&2
  attempt=$((attempt + 1))
  sleep 30
done
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get -o DPkg::Lock::Timeout=$lock_timeout \
  install -y -qq --no-install-recommends $missing
