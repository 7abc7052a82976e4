#!/usr/bin/env bash
# Measures the check of the whole disc against the check of an earlier release, which read
# session 1's descriptors only: `merrow --check` over a folder of 10,000 audio+data discs with a
# real boot track (hard links to one disc, so the cache is warm and the disk holds one), side
# by side in one run. Prints the wall time of each (hyperfine) and its ratio, the system calls
# per image of each (strace), and the reads of one check on a 100 MB and on a 3 GB disc, which
# must be the same count.
#
# Usage: bench/check_folder.sh [BASE_REF] [IMAGES]   (default 2d91772, the release before the
# report, and 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
base_ref=${1:-2d91772}
count=${2:-10000}
for tool in strace hyperfine genisoimage; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)"; exit 2; }
done
cmake --preset default >/dev/null
cmake --build --preset default --target merrow fixture_tool -j "$(nproc)" >/dev/null
merrow=$(realpath build/default/merrow); fixture_tool=$(realpath build/default/tests/fixture_tool)
work=$(mktemp -d)
trap 'git worktree remove --force "$work/base-src" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# The earlier release, built from its own sources.
git worktree add --detach "$work/base-src" "$base_ref" >/dev/null 2>&1
cmake -S "$work/base-src" -B "$work/base-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMERROW_TESTS=OFF >/dev/null
cmake --build "$work/base-build" --target merrow -j "$(nproc)" >/dev/null
base=$work/base-build/merrow

mkdir "$work/images"
"$fixture_tool" disc "$work/one.cdi" 302 >/dev/null
for i in $(seq 1 "$count"); do ln "$work/one.cdi" "$work/images/$i.cdi"; done

echo "== --check over $count audio+data discs, warm cache"
hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" -i \
  -n "before: session 1 only" "$base --check $work/images >/dev/null 2>&1" \
  -n "now: the whole disc" "$merrow --check $work/images >/dev/null 2>&1" | grep -v '^ *$'
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("time ratio (now / before): %.2f" % (r[1]["mean"] / r[0]["mean"]))
PY

calls() {  # system calls of a check over the folder, per image
  strace -f -qq -c -o "$work/c.txt" "$1" --check "$work/images" >/dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' "$work/c.txt"
}
before=$(calls "$base"); now=$(calls "$merrow")
python3 -c "import sys; b, n, c = map(int, sys.argv[1:]); print('system calls per image: before %.1f, now %.1f, %.1f more' % (b / c, n / c, (n - b) / c))" "$before" "$now" "$count"

echo "== reads of one check, a 100 MB and a 3 GB disc"
"$fixture_tool" disc "$work/100mb.cdi" 42000 >/dev/null
"$fixture_tool" disc "$work/3gb.cdi" 1300000 >/dev/null
reads() {
  strace -qq -e trace=read -o "$work/r.txt" "$merrow" --check "$1" >/dev/null 2>&1 || true
  grep -c "^read(3," "$work/r.txt"
}
printf '%s: %s bytes, %s reads\n' 100mb.cdi "$(stat -c %s "$work/100mb.cdi")" "$(reads "$work/100mb.cdi")"
printf '%s: %s bytes, %s reads\n' 3gb.cdi "$(stat -c %s "$work/3gb.cdi")" "$(reads "$work/3gb.cdi")"
