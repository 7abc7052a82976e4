#!/usr/bin/env bash
# Each transfer reaches the image as a single write, so that an interrupted run leaves it
# whole or not at all: strace counts the writes to the image's descriptor and compares them
# with the transfers that the transcript reports, on test images and on real writers' images
# with every block.
#
#   one_write_per_transfer.sh MERROW FIXTURE_TOOL
set -euo pipefail
merrow=$(realpath "$1"); fixture_tool=$(realpath "$2")
# A sanitized build's leak check cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
check() {  # audio|real, then the image's track lengths...
  local kind=$1
  shift
  "$fixture_tool" "$kind" image.cdi "$@"
  strace -f -qq -e trace=openat,write,pwrite64,writev -o trace.txt "$merrow" image.cdi >out.txt 2>&1
  local fd writes transfers
  fd=$(sed -n 's/.*openat(.*"image\.cdi", O_RDWR) = \([0-9]*\)$/\1/p' trace.txt)
  writes=$(grep -c -E "^[0-9]+ +(write|pwrite64|writev)\($fd," trace.txt || true)
  transfers=$(grep -c 'Success!$' out.txt || true)
  if [ -n "$fd" ] && [ "$writes" = "$transfers" ]; then
    echo "ok: $kind $* -> $transfers transfers, $writes writes to the image"
    passed=$((passed + 1))
  else
    echo "FAIL: $* -> $transfers transfers, but $writes writes to the image (fd '$fd')"
    cat trace.txt
    exit 1
  fi
}
# Test images, and real writers' images with every block and CD-Text between the fields.
for kind in audio real; do
  check $kind 150 900
  check $kind 100 250 900
  check $kind 900 200 250
  check $kind 100 100 100 5000 5000
  check $kind 1000 1000
done
echo "$passed passed, 0 failed"
