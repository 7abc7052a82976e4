#!/usr/bin/env bash
# Measures --hash against sha1sum of the same file: an audio+data disc of about 290 MB (its
# audio random bytes, its boot track raw 2352-byte sectors), warm cache. --hash computes CRC32,
# MD5 and SHA-1 of every track in its Redump form and of the file: six streams of about the
# file's size, each hash on a core of its own. It must take at most 1.2 x sha1sum.
#
# Usage: bench/hash.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
source bench/lib.sh
bench_programs "$build"
bench_needs hyperfine
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/merrow-hash.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$fixture_tool" big-disc big.cdi 2 302 60000 60000
random_audio big.cdi
echo "image: $(stat -c %s big.cdi) bytes"
cat big.cdi >/dev/null
hyperfine -N --warmup 1 --runs 5 -n 'sha1sum' "sha1sum big.cdi" \
  -n 'merrow --check --hash' "$merrow --check -q --hash big.cdi" --export-json times.json >/dev/null
python3 - <<'PY'
import json
r = {b["command"]: b["mean"] for b in json.load(open("times.json"))["results"]}
s, m = r["sha1sum"], r["merrow --check --hash"]
print(f"--hash {m * 1000:8.1f} ms, sha1sum {s * 1000:8.1f} ms, ratio {m / s:.2f} (at most 1.2)")
PY
/usr/bin/time -f "peak resident set: %M KB" "$merrow" --check -q --hash big.cdi >/dev/null
