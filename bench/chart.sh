#!/bin/sh
# The chart of cost against model size: instructions per operation, module and
# baseline, of the growth cases in the instruction counts.
# Usage: bench/chart.sh build-bench/instructions.json docs/performance-growth.png
set -eu

counts="$1"
chart="$2"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

# One file per operation: size, module, baseline; sizes in ascending order.
for operation in getTrays setTray sendAllDynamicDeviceSettings; do
  jq -r --arg operation "$operation" '
    .rows[] | select(.operation | test("^" + $operation + "\\([0-9]+\\)$"))
        | [(.operation | capture("\\((?<size>[0-9]+)\\)").size | tonumber), .module, .baseline]
        | @tsv' "$counts" | sort -n >"$data/$operation.tsv"
  if [ ! -s "$data/$operation.tsv" ]; then
    echo "no growth counts of $operation in $counts" >&2
    exit 1
  fi
done

gnuplot <<PLOT
set terminal pngcairo size 1200,420 font ",10"
set output "$chart"
set multiplot layout 1,2 title "Instructions per operation against model size (Callgrind)"
set key top left
set grid
set format y "%.0s%c"
set logscale x 2
set logscale y 10
set xlabel "trays in the model"
set ylabel "instructions per operation"
plot "$data/getTrays.tsv" using 1:2 with linespoints title "getTrays, module", \
     "$data/getTrays.tsv" using 1:3 with linespoints dashtype 2 title "getTrays, baseline", \
     "$data/setTray.tsv" using 1:2 with linespoints title "setTray (last tray), module", \
     "$data/setTray.tsv" using 1:3 with linespoints dashtype 2 title "setTray (last tray), baseline"
unset logscale
set xlabel "table attributes in the engine settings"
set yrange [0:*]
plot "$data/sendAllDynamicDeviceSettings.tsv" using 1:2 with linespoints title "sendAllDynamicDeviceSettings, module", \
     "$data/sendAllDynamicDeviceSettings.tsv" using 1:3 with linespoints dashtype 2 title "sendAllDynamicDeviceSettings, baseline"
unset multiplot
PLOT
echo "Written to $chart"
