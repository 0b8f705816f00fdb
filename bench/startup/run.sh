#!/usr/bin/env bash
# Start-up of orlan-config against the floor of a bare WebKitGTK program.
#
#   bench/startup/run.sh [--runs N] [--build DIR] [--first-screen]
#
# Starts the floor program and orlan-config N times each (default 7), alternately, under one
# Xvfb, each timed from exec until its window title shows the page with its texts, and prints
# both medians and the ratio app/floor. The ratio is the figure to read: absolute times move
# with the machine and its load. Needs the release build (cmake --workflow --preset release
# or cmake --preset release && cmake --build --preset release).
# --first-screen also times the floor showing a static copy of the app's first screen
# (first_screen.mjs; needs node and webkit2gtk-driver): what WebKit alone needs for our page,
# drawn in software as the app's web view draws, and drawn as WebKit chooses by default.
set -euo pipefail

runs=7
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../../build/release"
first_screen=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --first-screen) first_screen=1; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

wait_tool="$build/bench/startup/title_wait"
floor="$build/bench/startup/startup_floor"
app="$build/src/app/orlan-config"
for f in "$wait_tool" "$floor" "$app"; do
  [[ -x "$f" ]] || { echo "missing $f: build the release preset first" >&2; exit 2; }
done

if [[ -z "${ORLAN_STARTUP_INNER:-}" ]]; then
  # One X server for every run, so both programs meet the same server state.
  extra=()
  ((first_screen)) && extra+=(--first-screen)
  exec env ORLAN_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --runs "$runs" --build "$build" "${extra[@]}"
fi

# Each run starts from a fresh profile, so neither program finds caches of an earlier run.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fresh_env() {
  rm -rf "$scratch/home"; mkdir -p "$scratch/home"
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_DATA_HOME="$scratch/home/.local/share" "$@"
}

screen_page="$scratch/first-screen.html"
if ((first_screen)); then
  ORLAN_APP="$app" node "$here/first_screen.mjs" "$screen_page"
fi

# Warm the page cache once so the first run of either program is not the only cold one.
fresh_env "$wait_tool" "Floor ready" -- "$floor" >/dev/null
fresh_env "$wait_tool" " · " -- "$app" >/dev/null

floor_times=()
app_times=()
screen_times=()
default_times=()
for ((i = 1; i <= runs; i++)); do
  floor_times+=("$(fresh_env "$wait_tool" "Floor ready" -- "$floor")")
  line="run $i: floor ${floor_times[-1]} ms"
  if ((first_screen)); then
    screen_times+=("$(fresh_env "$wait_tool" "Floor ready" -- "$floor" --software "$screen_page")")
    default_times+=("$(fresh_env "$wait_tool" "Floor ready" -- "$floor" "$screen_page")")
    line+=", static first screen ${screen_times[-1]} ms (WebKit's default drawing ${default_times[-1]} ms)"
  fi
  app_times+=("$(fresh_env "$wait_tool" " · " -- "$app")")
  echo "$line, orlan-config ${app_times[-1]} ms" >&2
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
floor_median="$(median "${floor_times[@]}")"
app_median="$(median "${app_times[@]}")"
echo "floor median:        $floor_median ms"
echo "orlan-config median: $app_median ms"
awk -v a="$app_median" -v f="$floor_median" 'BEGIN { printf "ratio app/floor:     %.2f\n", a / f }'
if ((first_screen)); then
  screen_median="$(median "${screen_times[@]}")"
  default_median="$(median "${default_times[@]}")"
  echo "static first screen median: $screen_median ms (drawn in software, as the app draws)"
  echo "  with WebKit's default drawing: $default_median ms"
  awk -v s="$screen_median" -v f="$floor_median" 'BEGIN { printf "ratio static first screen/floor: %.2f\n", s / f }'
  awk -v a="$app_median" -v s="$screen_median" 'BEGIN { printf "ratio app/static first screen: %.2f\n", a / s }'
  awk -v a="$app_median" -v s="$default_median" 'BEGIN { printf "  against WebKit'"'"'s default drawing: %.2f\n", a / s }'
fi
