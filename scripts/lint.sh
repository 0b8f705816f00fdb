#!/usr/bin/env bash
# The C++ format check and clang-tidy on the core; fails on any finding. Needs the debug build's
# compile_commands.json (cmake --preset debug). The interface has its own: cd ui && npm run lint.
# Usage: scripts/lint.sh [format|tidy]   (both when not told)
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}

if [[ $what == all || $what == format ]]; then
  git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format-16 --dry-run --Werror
  echo "format: ok"
fi

if [[ $what == all || $what == tidy ]]; then
  # Clang 16 with GCC 12's library: std::expected is there only for a compiler that reports
  # C++20 concepts in full, which clang implements from 16 on without saying so.
  # GCC's precompiled headers are not clang's: clang-tidy reads each unit with its own includes,
  # from a copy of the compile commands without them.
  mkdir -p build/tidy
  sed -E 's/ -Winvalid-pch -include [^ ]*cmake_pch\.hxx//' build/debug/compile_commands.json \
    >build/tidy/compile_commands.json
  run-clang-tidy-16 -p build/tidy -j"$(nproc)" -quiet -clang-tidy-binary "$(command -v clang-tidy-16)" \
    -extra-arg=-Wno-unknown-warning-option -extra-arg=-std=c++2b \
    -extra-arg=-Wno-builtin-macro-redefined -extra-arg=-U__cpp_concepts \
    -extra-arg=-D__cpp_concepts=202002L \
    "$PWD/src/core/" >build/clang-tidy.log 2>&1 || {
    grep -E "error:|warning:" build/clang-tidy.log | sort -u
    echo "clang-tidy: findings above (whole output in build/clang-tidy.log)"
    exit 1
  }
  echo "clang-tidy: ok"
fi
