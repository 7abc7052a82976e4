#!/usr/bin/env bash
# Measures --export against copying the image: a V3 audio+data disc of about 290 MB (an audio
# track of 60,000 sectors filled with random bytes, a boot track of 60,000 sectors in the read
# mode given, 2336 bytes by default), warm cache. Each export syncs its outputs, as
# `cp IMAGE COPY && sync COPY` does its copy; hyperfine runs them side by side, removing the
# outputs before each run. Then the peak resident set of each (at most 16 MB), and
# `--check --sectors` against `sha1sum IMAGE`.
#
# Usage: bench/export.sh [BUILD_DIR] [READ_MODE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
read_mode=${2:-1}
source bench/lib.sh
bench_programs "$build"
bench_needs hyperfine
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/merrow-export.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$fixture_tool" big-disc-v3 big.cdi "$read_mode" 302 60000 60000
random_audio big.cdi
echo "image: $(stat -c %s big.cdi) bytes, boot track read mode $read_mode"
mkdir -p out
cat big.cdi >/dev/null
hyperfine -N -i --warmup 1 --runs 5 \
  --prepare "sh -c 'rm -rf out copy.cdi; mkdir out'" \
  -n 'cp IMAGE COPY && sync COPY' "sh -c 'cp big.cdi copy.cdi && sync copy.cdi'" \
  -n 'export cue' "$merrow --export cue -o out big.cdi" \
  -n 'export cue --raw' "$merrow --export cue --raw -o out big.cdi" \
  -n 'export iso' "$merrow --export iso -o out big.cdi" \
  -n 'export cdi' "$merrow --export cdi -o out big.cdi" \
  --export-json times.json >/dev/null
python3 - <<'PY'
import json
r = {b["command"]: b["mean"] for b in json.load(open("times.json"))["results"]}
base = r["cp IMAGE COPY && sync COPY"]
for name, t in r.items():
    print(f"{name:28s} {t * 1000:8.1f} ms   ratio to the copy {t / base:.2f}")
PY
echo "== peak resident set"
for format in cue iso cdi; do
  rm -rf out; mkdir out
  /usr/bin/time -f "export $format: %M KB" "$merrow" --export "$format" -o out big.cdi >/dev/null 2>time.txt || true
  tail -n 1 time.txt
done
echo "== --check --sectors against sha1sum"
hyperfine -N -i --warmup 1 --runs 5 -n 'sha1sum IMAGE' 'sha1sum big.cdi' \
  -n 'merrow --check --sectors' "$merrow --check --sectors big.cdi" --export-json sectors.json >/dev/null
python3 - <<'PY'
import json
r = {b["command"]: b["mean"] for b in json.load(open("sectors.json"))["results"]}
for name, t in r.items():
    print(f"{name:28s} {t * 1000:8.1f} ms")
print(f"ratio: {r['merrow --check --sectors'] / r['sha1sum IMAGE']:.2f}")
PY
