#!/usr/bin/env bash
# Builds merrow and runs it on a copy in build/demo/: of the image named (a path as the caller
# means it, from the folder the caller is in), or of examples/sample.cdi (an audio+data disc: a
# 150-sector audio track that breaks the burn, a 900-sector one, and a boot track in session
# 2). The original is never written, and the demo can be run again.
set -euo pipefail
source=examples/sample.cdi
if [ $# -gt 0 ]; then
  [ -f "$1" ] || { echo "demo: no such image: $1" >&2; exit 2; }
  source=$(realpath -- "$1")
fi
cd "$(dirname "$0")/.."
source tools/packages.sh
need=()
need_build_libraries
install_needs
cmake --preset default >/dev/null
cmake --build --preset default --target merrow -j "$(nproc)" >/dev/null
mkdir -p build/demo
copy=build/demo/$(basename -- "$source")
cp -- "$source" "$copy"
echo "(running on $copy, a copy of $source)"
# merrow's status is 1 for an image it fixed: for the demo that is success too.
build/default/merrow -- "$copy" || [ $? -eq 1 ]
