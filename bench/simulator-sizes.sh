#!/bin/sh
# The simulator's cost against the size of its input: a model of N resources
# under the root loaded by load-model, a model whose one object has N keys
# (refused at its first, an unknown attribute, once the whole text is read),
# a scenario of N trivial steps and one of a YAML list of N items, each run
# once with its wall time and peak memory ("refused" where the run ends with
# exit code 2: past the scenario's node cap, for one). The inputs are
# generated into a temporary directory, never kept.
# Usage: bench/simulator-sizes.sh [BUILD_DIR] [SIZES...]   (default: build 10000 100000 1000000)
set -eu

build="${1:-build}"
[ $# -gt 0 ] && shift
sizes="${*:-10000 100000 1000000}"
host="$build/bin/remaccess-host"
fixture="$(cd "$(dirname "$0")/../host/scenarios/fixtures" && pwd)/controller.json"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak resident kilobytes of one quiet run.
measure() {
  /usr/bin/time -f '%e %M %x' -o "$work/time" "$host" --quiet "$1" >/dev/null 2>&1 || true
  # The last line: before it, time tells a non-zero exit in words.
  set -- $(tail -n 1 "$work/time")
  echo "$1 $2$([ "$3" -eq 2 ] && echo ' refused')"
}

model() {
  awk -v n="$1" 'BEGIN {
    printf "{\"type\": \"RES_MODULAR_RESOURCE_MODEL\", \"children\": [\n"
    for (i = 0; i < n; ++i) {
      printf "{\"type\": \"RES_TRAY\", \"attributes\": {\"ATTR_ID\": %d}}%s\n", i, (i + 1 < n ? "," : "")
    }
    printf "]}\n"
  }' >"$work/model.json"
  printf 'steps:\n  - load-model: %s\n' "$work/model.json" >"$work/load.yaml"
  measure "$work/load.yaml"
}

keys() {
  awk -v n="$1" 'BEGIN {
    printf "{\"type\": \"RES_MODULAR_RESOURCE_MODEL\", \"attributes\": {"
    for (i = 0; i < n; ++i) printf "\"k%d\": %d%s", i, i, (i + 1 < n ? ", " : "")
    printf "}}\n"
  }' >"$work/wide.json"
  printf 'steps:\n  - load-model: %s\n' "$work/wide.json" >"$work/wide.yaml"
  measure "$work/wide.yaml"
}

items() {
  awk -v n="$1" 'BEGIN {
    printf "description: [0"
    for (i = 1; i < n; ++i) printf ", %d", i
    printf "]\nsteps: []\n"
  }' >"$work/items.yaml"
  measure "$work/items.yaml"
}

# The shipped controller model first, so that the calls find their settings.
steps() {
  awk -v n="$1" -v step="$2" -v model="$fixture" 'BEGIN {
    print "setup:\n  - load-model: " model "\nsteps:"
    for (i = 0; i < n; ++i) print "  - " step
  }' >"$work/steps.yaml"
  measure "$work/steps.yaml"
}

printf '%-9s %-22s %-22s %-28s %-22s %-22s\n' size "load-model (s, KB)" "object keys (s, KB)" \
  "expect-marker steps (s, KB)" "call steps (s, KB)" "list items (s, KB)"
for size in $sizes; do
  printf '%-9s %-22s %-22s %-28s %-22s %-22s\n' "$size" "$(model "$size")" "$(keys "$size")" \
    "$(steps "$size" 'expect-marker: absent')" "$(steps "$size" 'call: getShiftingOffset')" \
    "$(items "$size")"
done
