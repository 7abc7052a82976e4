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
# The libraries --hash and --dat use: zlib, OpenSSL's libcrypto and expat.
need=()
[ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "(installing ${need[*]})"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake --preset default >/dev/null
cmake --build --preset default --target merrow -j "$(nproc)" >/dev/null
mkdir -p build/demo
copy=build/demo/$(basename -- "$source")
cp -- "$source" "$copy"
echo "(running on $copy, a copy of $source)"
# merrow's status is 1 for an image it fixed: for the demo that is success too.
build/default/merrow -- "$copy" || [ $? -eq 1 ]
