#!/usr/bin/env bash
# Installs what is missing, builds the release, and starts the app with the
# simulated module listed as a port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target orlan-config
exec build/release/src/app/orlan-config --demo "$@"
