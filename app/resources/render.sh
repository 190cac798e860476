#!/bin/sh
# Renders the theme's pictures from their SVG sources at 1x, 2x and 3x, so that they stay
# sharp on scaled screens (Qt picks name@2x.png and name@3x.png by itself). Run after changing
# an SVG; the PNGs are kept in the tree so that the build needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for picture in arrow-down check; do
    rsvg-convert --zoom 1 "$picture.svg" -o "$picture.png"
    rsvg-convert --zoom 2 "$picture.svg" -o "$picture@2x.png"
    rsvg-convert --zoom 3 "$picture.svg" -o "$picture@3x.png"
done
