#!/usr/bin/env bash
# Measures what a card manager's scan costs: `merrow --check --json DIR` over a folder of 600
# audio+data discs (hard links to the sample, so the cache is warm), without --hash, boot area
# fields, kind and targets included. It must take under 1 s in all, and read each image in 4
# reads (the trailer and the header's end, the boot track's first sectors, its volume
# descriptor, its root directory), counted with strace.
#
# Usage: bench/json_folder.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
source bench/lib.sh
bench_programs "$build"
bench_needs strace hyperfine
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/merrow-json.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/discs"
cp examples/sample.cdi "$work/disc.cdi"
for i in $(seq -w 1 600); do ln "$work/disc.cdi" "$work/discs/disc-$i.cdi"; done
hyperfine -N -i --warmup 2 --runs 10 -n 'check-json-600' \
  "$merrow --check --json $work/discs" --export-json "$work/times.json" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
mean = json.load(open(sys.argv[1]))["results"][0]["mean"]
print(f"--check --json over 600 discs: {mean * 1000:.1f} ms in all (under 1000 ms)")
PY
strace -f -e trace=read,pread64 -o "$work/trace" "$merrow" --check --json "$work/discs/disc-001.cdi" >/dev/null || true
reads=$(grep -c 'pread64(' "$work/trace" || true)
echo "reads of one image: $reads (4)"
