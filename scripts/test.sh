#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core and the
# simulator in a debug build and under ASan/UBSan and TSan, the C++ format check
# and clang-tidy, the interface's type check, format check, linters and unit
# tests, a short fuzz run, the end-to-end tests of the real window under Xvfb,
# and the Debian package, checked unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=Europe/Berlin  # tests must not depend on UTC
jobs=$(nproc)

summary=()
stage_start=$SECONDS
# Each stage's line in the summary says how long it took.
record() {
  local took=$((SECONDS - stage_start))
  summary+=("$1 ($((took / 60))m$((took % 60))s)")
  echo "-- ${summary[-1]}"
  stage_start=$SECONDS
}

scripts/deps.sh test
record "deps: ok"

echo "== debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs"
record "debug: ok"

echo "== C++ format check and clang-tidy on the core"
scripts/lint.sh
record "lint: ok"

echo "== interface: type check, format check, linters and unit tests"
(cd ui && npm run --silent check && npm run --silent lint && npm test --silent)
record "ui: ok"

echo "== address and undefined-behaviour sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"
record "asan: ok"

echo "== thread sanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs"
record "tsan: ok"

echo "== fuzzing (a short run of each target)"
CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORLAN_BUILD_GUI=OFF -DORLAN_BUILD_TOOLS=OFF -DORLAN_BUILD_FUZZ=ON >/dev/null
fuzz_targets=$(sed -n 's/^orlan_fuzz_target(\([a-z_]*_fuzz\).*/\1/p' tests/fuzz/CMakeLists.txt)
# shellcheck disable=SC2086  # one word per target
cmake --build build/fuzz -j"$jobs" --target $fuzz_targets
# Each run starts from the target's seeds, copied so that the run's finds stay out of the tree,
# with the target's dictionary (record types, JSON keys) where it has one. The runs take one core
# each, so as many go at once as there are cores.
fuzz_run() {
  local target=$1 corpus dict=()
  corpus=$(mktemp -d)
  if [ -d "tests/fuzz/seeds/$target" ]; then cp "tests/fuzz/seeds/$target"/* "$corpus"/; fi
  if [ -f "tests/fuzz/$target.dict" ]; then dict=(-dict="tests/fuzz/$target.dict"); fi
  local status=0
  "build/fuzz/tests/fuzz/$target" -max_total_time=20 -print_final_stats=0 "${dict[@]}" "$corpus" \
    >"build/fuzz/$target.log" 2>&1 || status=$?
  rm -rf "$corpus"
  echo "$target: $(tail -n 1 "build/fuzz/$target.log")"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "build/fuzz/$target.log"
    return 1
  fi
}
export -f fuzz_run
printf '%s\n' $fuzz_targets | xargs -P "$jobs" -I{} bash -c 'fuzz_run "$1"' _ {}
record "fuzz: ok"

echo "== end-to-end tests in the real window"
mkdir -p tests/e2e/out
xvfb-run -a -s "-screen 0 1600x1000x24" \
  env ORLAN_APP="$PWD/build/debug/src/app/orlan-config" \
      ORLAN_SIM="$PWD/build/debug/tools/sim/orlan-sim" \
  node --test --test-concurrency=1 tests/e2e/
record "e2e: ok"

echo "== package: the Debian package, checked unpacked (never installed here)"
rm -f build/package/*.deb
mkdir -p build
if ! CMAKE_BUILD_PARALLEL_LEVEL=$jobs cmake --workflow --preset package >build/package.log 2>&1; then
  tail -n 40 build/package.log
  exit 1
fi
deb=$(ls build/package/orlan-config_*.deb)
tests/package/check_package.sh "$deb" build/package/root
xvfb-run -a -s "-screen 0 1600x1000x24" \
  env ORLAN_PACKAGE_ROOT="$PWD/build/package/root" \
  node --test --test-concurrency=1 tests/e2e/package.test.mjs
record "package: ok"

printf '%s\n' "${summary[@]}" "total: $((SECONDS / 60))m$((SECONDS % 60))s"
