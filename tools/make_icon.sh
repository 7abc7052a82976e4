#!/usr/bin/env bash
# Makes Merrow's application icon: tools/make_icon.py writes the SVG, and ImageMagick turns it
# into a Windows icon of seven sizes, 16 to 256 pixels. Both files are committed, so that a
# build needs neither tool; run this after a change to the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
res=src/front/resources
python3 tools/make_icon.py "$res/merrow.svg"
convert -background none "$res/merrow.svg" -depth 8 -define icon:auto-resize=256,128,64,48,32,24,16 \
  "$res/merrow.ico"
icotool -l "$res/merrow.ico" 2>/dev/null || identify "$res/merrow.ico"
