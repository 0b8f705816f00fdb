#!/bin/sh
# Renders the icon's PNG sizes from the SVG. The PNGs are kept in the tree so
# that a build needs no SVG renderer; the package check renders them again
# and fails when they no longer match the SVG.
# Usage: data/icons/render.sh [OUTPUT-DIR]   (default: beside this script)
set -eu
here=$(dirname "$0")
out=${1:-$here}
for size in 48 128 256; do
  rsvg-convert --width "$size" --height "$size" "$here/net.orlan.config.svg" \
    --output "$out/net.orlan.config-$size.png"
done
