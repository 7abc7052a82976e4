#!/usr/bin/env bash
# Builds merrow and runs it: on the image named, or on a fresh copy of examples/sample.cdi
# (an audio+data disc: a 150-sector audio track that breaks the burn, a 900-sector one, and a
# boot track in session 2),
# so that the sample stays as it is and the demo can be run again.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target merrow -j "$(nproc)" >/dev/null
if [ $# -gt 0 ]; then
  exec build/default/merrow "$@"
fi
mkdir -p build/demo
cp examples/sample.cdi build/demo/sample.cdi
echo "(running on build/demo/sample.cdi, a copy of examples/sample.cdi)"
# merrow's status is 1 for an image it fixed: for the demo that is success too.
build/default/merrow build/demo/sample.cdi || [ $? -eq 1 ]
