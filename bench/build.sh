#!/usr/bin/env bash
# Measures building a CDI against copying its source: from a CUE/BIN of about 290 MB (the
# export of an audio+data disc whose audio is random bytes and whose boot track is raw 2352-byte
# sectors), and from an ISO of about 290 MB (genisoimage, built for 11702), every sector of
# which the build makes with its EDC and ECC. Warm cache; each build syncs its output, as
# `cp SOURCE COPY && sync COPY` does its copy, and hyperfine runs them side by side, removing
# the outputs before each run. Then the peak resident set of each build (at most 16 MB).
#
# Usage: bench/build.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
source bench/lib.sh
bench_programs "$build"
bench_needs hyperfine genisoimage
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/merrow-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The CUE/BIN: a disc exported, its audio random bytes so that nothing is copied sparse.
"$fixture_tool" big-disc big.cdi 2 302 60000 60000
random_audio big.cdi
"$merrow" --export cue -o cue big.cdi >/dev/null 2>&1 || true
rm big.cdi
bins=$(du -cb cue/*.bin | tail -1 | cut -f1)
echo "CUE/BIN: $bins bytes in $(ls cue/*.bin | wc -l) track files"

# The ISO: one file of random bytes, a boot file and a boot area naming it, built for 11702.
python3 -c "
b = bytearray(32768); b[0:16] = b'SEGA SEGAKATANA '; b[0x60:0x70] = b'1ST_READ.BIN    '
open('ip.bin', 'wb').write(b)"
mkdir -p root
head -c 290000000 /dev/urandom >root/DATA.BIN
head -c 5000 /dev/urandom >root/1ST_READ.BIN
genisoimage -quiet -l -G ip.bin -C 0,11702 -o game.iso root 2>/dev/null
rm -rf root
echo "ISO: $(stat -c %s game.iso) bytes"
cat cue/*.bin game.iso >/dev/null

hyperfine -N --warmup 1 --runs 5 \
  --prepare "sh -c 'rm -rf out copy; mkdir copy'" \
  -n 'cp BINs COPY && sync' "sh -c 'cp cue/*.bin copy/ && sync copy/*'" \
  -n 'build from the CUE' "$merrow --export cdi -o out cue/big.cue" \
  -n 'cp ISO COPY && sync' "sh -c 'cp game.iso copy/ && sync copy/game.iso'" \
  -n 'build from the ISO' "$merrow --export cdi -o out game.iso" \
  --export-json times.json >/dev/null
python3 - <<'PY'
import json
r = {b["command"]: b["mean"] for b in json.load(open("times.json"))["results"]}
cue, iso = r["cp BINs COPY && sync"], r["cp ISO COPY && sync"]
print(f"build from the CUE {r['build from the CUE'] * 1000:8.1f} ms, cp + sync {cue * 1000:8.1f} ms,"
      f" ratio {r['build from the CUE'] / cue:.2f} (at most 1.3)")
print(f"build from the ISO {r['build from the ISO'] * 1000:8.1f} ms, cp + sync {iso * 1000:8.1f} ms,"
      f" ratio {r['build from the ISO'] / iso:.2f} (at most 2)")
PY
echo "== peak resident set"
for source in cue/big.cue game.iso; do
  rm -rf out
  /usr/bin/time -f "$source: %M KB" "$merrow" --export cdi -o out "$source" >/dev/null 2>rss.txt
  tail -1 rss.txt
done
