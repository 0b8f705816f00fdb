#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, when missing.
# Usage: scripts/deps.sh [build|test]   (test includes build)
set -euo pipefail
cd "$(dirname "$0")/.."

want=(cmake g++ make pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libasio-dev
      nlohmann-json3-dev libfmt-dev libudev-dev libicu-dev libsqlite3-dev libglib2.0-dev-bin
      libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev)
if [[ "${1:-build}" == test ]]; then
  want+=(clang-format-16 clang-tidy-16 xvfb xauth xdotool imagemagick poppler-utils webkit2gtk-driver clang-16 libclang-rt-16-dev python3
         umockdev libumockdev-dev
         dpkg-dev lintian desktop-file-utils appstream man-db librsvg2-bin bash-completion x11-utils)
fi
command -v node >/dev/null && command -v npm >/dev/null || want+=(nodejs npm)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

if [[ ! -f ui/node_modules/.package-lock.json || ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi
