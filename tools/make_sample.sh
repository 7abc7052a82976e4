#!/usr/bin/env bash
# Writes examples/sample.cdi afresh with the test fixture's builder: a real writer's image of a
# 850-sector data track, a 150-sector audio track that breaks the burn and a 900-sector audio
# track. Run it after a change to how the builder lays an image out.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target fixture_tool -j "$(nproc)" >/dev/null
build/default/tests/fixture_tool sample examples/sample.cdi
echo "examples/sample.cdi: $(stat -c %s examples/sample.cdi) bytes"
