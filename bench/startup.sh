#!/usr/bin/env bash
# Time from start to the first window mapped on the display, for the editor and for a bare Qt
# window, run in turns so that both see the same machine. Prints each run's figures and the
# medians. Run it under xvfb-run:
#   xvfb-run -a bench/startup.sh build/ui/zumel build/bench/bare_window [ROUNDS]
set -euo pipefail
zumel=$1 bare=$2 rounds=${3:-15}
export QT_QPA_PLATFORM=xcb

# Stamps the moment of every top-level window mapped on the display, read from xev as it happens.
maps=$(mktemp)
trap 'rm -f "$maps"; kill $(jobs -p) 2>/dev/null || true' EXIT
stdbuf -oL xev -root -event substructure | while read -r line; do
    [[ $line == MapNotify* ]] && date +%s%N >>"$maps"
done &
sleep 0.5

# Prints the milliseconds from starting program $1 to its first window mapped, then ends it.
time_to_map() {
    local before started program
    before=$(wc -l <"$maps")
    started=$(date +%s%N)
    "$1" >/dev/null 2>&1 &
    program=$!
    for _ in $(seq 5000); do
        (($(wc -l <"$maps") > before)) && break
        sleep 0.001
    done
    (($(wc -l <"$maps") > before)) || { echo "$1 showed no window" >&2; exit 1; }
    echo $((($(sed -n "$((before + 1))p" "$maps") - started) / 1000000))
    kill "$program"
    wait "$program" 2>/dev/null || true
    sleep 0.2
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

zumel_times=() bare_times=()
for round in $(seq "$rounds"); do
    zumel_times+=("$(time_to_map "$zumel")")
    bare_times+=("$(time_to_map "$bare")")
    echo "round $round: zumel ${zumel_times[-1]} ms, bare ${bare_times[-1]} ms"
done
zumel_median=$(printf '%s\n' "${zumel_times[@]}" | median)
bare_median=$(printf '%s\n' "${bare_times[@]}" | median)
echo "median: zumel $zumel_median ms, bare $bare_median ms, ratio $(awk "BEGIN { printf \"%.2f\", $zumel_median / $bare_median }")"
