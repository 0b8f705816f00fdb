#!/usr/bin/env bash
# The CPU that bare WebKitGTK spends to show a changing input row, the floor under
# run.mjs's CPU figure.
#
#   bench/live_latency/floor.sh [--rates 50,100] [--seconds 20] [--build DIR]
#
# For each rate, starts live_floor under Xvfb, lets it settle for 3 s, and prints the CPU time
# of it and its WebKit processes over the next seconds as a share of one core. Needs the
# release build.
set -euo pipefail

rates=50,100
seconds=20
build="$(cd "$(dirname "$0")/../.." && pwd)/build/release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rates) rates="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
floor="$build/bench/live_latency/live_floor"
[[ -x "$floor" ]] || { echo "missing $floor: build the release preset first" >&2; exit 2; }

if [[ -z "${ORLAN_LIVE_FLOOR_INNER:-}" ]]; then
  exec env ORLAN_LIVE_FLOOR_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" \
    --rates "$rates" --seconds "$seconds" --build "$build"
fi

# User plus system clock ticks of a process and all its descendants.
ticks() {
  local pids=("$1") all=() pid
  while ((${#pids[@]})); do
    all+=("${pids[@]}")
    mapfile -t pids < <(for pid in "${pids[@]}"; do pgrep -P "$pid" || true; done)
  done
  for pid in "${all[@]}"; do
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null || true
  done | awk '{ t += $1 } END { print t + 0 }'
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
hz="$(getconf CLK_TCK)"
for rate in ${rates//,/ }; do
  HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data" "$floor" "$rate" &
  pid=$!
  sleep 3
  before="$(ticks "$pid")"
  sleep "$seconds"
  after="$(ticks "$pid")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v r="$rate" -v a="$after" -v b="$before" -v s="$seconds" -v hz="$hz" \
    'BEGIN { printf "%d changes/s: CPU %.1f %% of one core (bare web view)\n", r, (a - b) / hz / s * 100 }'
done
