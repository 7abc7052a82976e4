#!/usr/bin/env bash
# A repair reaches the image as a single write, however many transfers it took, so that an
# interrupted run leaves it whole or not at all; a run that does not fix the image never opens
# it for writing. strace counts the opens for update and the writes to the image's descriptor,
# on test images and on real writers' images with every block.
#
#   one_write_per_repair.sh MERROW FIXTURE_TOOL
set -euo pipefail
merrow=$(realpath "$1"); fixture_tool=$(realpath "$2")
# A sanitized build's leak check cannot run under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
check() {  # audio|real, the writes expected, then the image's track lengths...
  local kind=$1 expected=$2
  shift 2
  "$fixture_tool" "$kind" image.cdi "$@"
  strace -f -qq -e trace=openat,write,pwrite64,writev -o trace.txt "$merrow" image.cdi \
    >out.txt 2>&1 || true
  local fd writes transfers updates
  updates=$(grep -c -E 'openat\(.*"image\.cdi", O_RDWR' trace.txt || true)
  fd=$(sed -n 's/.*openat(.*"image\.cdi", O_RDWR) = \([0-9]*\)$/\1/p' trace.txt)
  # Only the writes between the image's open for update and its close: a sanitizer's runtime
  # writes to descriptors of its own, which may carry the same number before.
  writes=$(awk -v image='"image.cdi", O_RDWR' '
    index($0, image) { n = split($0, f, "= "); fd = f[n]; open = 1; next }
    open && $0 ~ "(write|pwrite64|writev)\\(" fd "," { count++ }
    open && $0 ~ "close\\(" fd "\\)" { open = 0 }
    END { print count + 0 }' trace.txt)
  transfers=$(grep -c 'Success!$' out.txt || true)
  if [ "$writes" = "$expected" ] && [ "$updates" = "$expected" ]; then
    echo "ok: $kind $* -> $transfers transfers, $updates opens for update, $writes writes"
    passed=$((passed + 1))
  else
    echo "FAIL: $kind $* -> $transfers transfers, $updates opens for update, $writes writes" \
      "(expected $expected)"
    cat trace.txt out.txt
    exit 1
  fi
}
# Test images, and real writers' images with every block and CD-Text between the fields.
for kind in audio real; do
  check $kind 1 150 900
  check $kind 1 100 250 900
  check $kind 1 900 200 250
  check $kind 1 100 100 100 5000 5000
  check $kind 0 1000 1000
  check $kind 0 400 100
  # Track by track the last one is refused; the plan passes sectors along and fixes it.
  check $kind 1 100 1000 400 100
  # Transfers in memory, then a run that holds too little: nothing written.
  check $kind 0 100 1000 100 100 100
done
echo "$passed passed, 0 failed"
