#!/usr/bin/env bash
# Writes the samples afresh with the test fixture's builder: real writers' audio+data discs of a
# 150-sector audio track that breaks the burn, a 900-sector audio track, and in session 2 a
# Mode 2 boot track with a boot area and a file system (genisoimage) built for its LBA.
# examples/sample.cdi, which the demo repairs, is version 3.5, as most users' images are;
# examples/sample-v3.cdi holds the same disc as a V3 image. Run it after a change to how the
# builder lays an image out.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target fixture_tool -j "$(nproc)" >/dev/null
build/default/tests/fixture_tool sample examples/sample.cdi
build/default/tests/fixture_tool sample-v3 examples/sample-v3.cdi
for f in examples/sample.cdi examples/sample-v3.cdi; do echo "$f: $(stat -c %s "$f") bytes"; done
