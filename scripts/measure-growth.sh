#!/bin/bash
# Measures how the controller simulator's cost grows with the size of what
# it reads: model resources, keys of one JSON object, scenario steps and
# items of one YAML list, each from 10^4 to 10^6 (and the largest the node
# cap accepts), as wall time and peak memory of one whole run. Prints a
# Markdown table (docs/performance.md holds the figures of one run).
#   scripts/measure-growth.sh [build folder, default build]
set -eu
build=${1:-build}
host=$(realpath "$build/bin/remaccess-host")
scripts/install-deps.sh time
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name count: writes $work/<name>-<count>.yaml (and its model), one input.
resources() {
  awk -v n="$1" 'BEGIN { printf "{\"type\": 1, \"children\": [{\"type\": 2}"
    for (i = 1; i < n; ++i) printf ", {\"type\": 2}"; print "]}" }' >"$work/model-$1.json"
  printf 'steps:\n  - load-model: model-%s.json\n' "$1" >"$work/resources-$1.yaml"
}
keys() {
  awk -v n="$1" 'BEGIN { printf "{\"type\": 1, \"attributes\": {\"k0\": 1"
    for (i = 1; i < n; ++i) printf ", \"k%d\": 1", i; print "}}" }' >"$work/wide-$1.json"
  printf 'steps:\n  - load-model: wide-%s.json\n' "$1" >"$work/keys-$1.yaml"
}
steps() {
  { echo "steps:"; yes "  - expect-marker: absent" | head -n "$1"; } >"$work/steps-$1.yaml"
}
items() {
  awk -v n="$1" 'BEGIN { printf "description: [1"; for (i = 1; i < n; ++i) printf ",1"
    print "]"; print "steps: []" }' >"$work/items-$1.yaml"
}

echo "| Input | Size | Seconds | Peak memory (MB) | Exit code |"
echo "|---|---:|---:|---:|---:|"
for kind in resources keys steps items; do
  sizes="10000 100000 1000000"
  [ "$kind" = steps ] && sizes="10000 100000 333000 1000000"
  [ "$kind" = items ] && sizes="10000 100000 999000 1000000"
  for size in $sizes; do
    "$kind" "$size"
    figures=$(cd "$work" && { /usr/bin/time -f "%e %M %x" "$host" --quiet "$kind-$size.yaml" \
      2>&1 >/dev/null || true; } | tail -n 1)
    read -r seconds kilobytes code <<<"$figures"
    echo "| $kind | $size | $seconds | $((kilobytes / 1024)) | $code |"
    rm -f "$work"/*-"$size".*
  done
done
