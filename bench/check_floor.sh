#!/usr/bin/env bash
# The check at the floor's cost: `merrow --check -q` over a folder of 10,000 audio+data discs
# (hard links to one disc, so the cache is warm and the disk holds one) against bench/floor.c,
# which does per image only what a check must (open, size, a shared lock, the trailer with the
# header, the boot track's first sectors, close), side by side in one run. Prints the wall times and
# their ratio (hyperfine), the system calls per image of each (strace), and the reads of one
# check of a 100 MB and of a 3 GB disc, which must be the same count.
#
# Usage: bench/check_floor.sh [IMAGES]   (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
for tool in strace hyperfine genisoimage cc; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing"; exit 2; }
done
cmake --preset default >/dev/null
cmake --build --preset default --target merrow fixture_tool -j "$(nproc)" >/dev/null
merrow=$(realpath build/default/merrow); fixture_tool=$(realpath build/default/tests/fixture_tool)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" bench/floor.c

mkdir "$work/images"
"$fixture_tool" disc "$work/one.cdi" 302 >/dev/null
for i in $(seq 1 "$count"); do ln "$work/one.cdi" "$work/images/$i.cdi"; done
# Where the check reads the boot track: the floor reads the same bytes.
boot_at=$("$merrow" --check --json "$work/one.cdi" | python3 -c '
import json, sys
tracks = [t for s in json.load(sys.stdin)["images"][0]["sessions"] for t in s["tracks"]]
print([t for t in tracks if t["mode"] != "audio"][0]["offset"])')

echo "== --check -q over $count audio+data discs, warm cache"
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" -i \
  -n "floor" "$work/floor $work/images $boot_at >/dev/null" \
  -n "merrow --check -q" "$merrow --check -q $work/images >/dev/null 2>&1" | grep -v '^ *$'
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("time ratio (merrow / floor): %.2f; user time %.0f ms against %.0f ms" % (
    r[1]["mean"] / r[0]["mean"], 1000 * r[1]["user"], 1000 * r[0]["user"]))
PY

calls() {  # system calls over the folder, per image
  strace -f -qq -c -o "$work/c.txt" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' "$work/c.txt"
}
floor_calls=$(calls "$work/floor" "$work/images" "$boot_at")
merrow_calls=$(calls "$merrow" --check -q "$work/images")
python3 -c "import sys; f, m, c = map(int, sys.argv[1:]); print('system calls per image: floor %.2f, merrow %.2f' % (f / c, m / c))" \
  "$floor_calls" "$merrow_calls" "$count"

echo "== reads of one check, a 100 MB and a 3 GB disc"
"$fixture_tool" disc "$work/100mb.cdi" 42000 >/dev/null
"$fixture_tool" disc "$work/3gb.cdi" 1300000 >/dev/null
reads() {  # the reads of the image itself, not the loader's of the program's libraries
  strace -qq -y -e trace=read,pread64 -o "$work/r.txt" "$merrow" --check "$1" >/dev/null 2>&1 || true
  grep -c -E "^(pread64|read)\([0-9]+<[^>]*$(basename "$1")>" "$work/r.txt" || true
}
printf '%s: %s bytes, %s reads\n' 100mb.cdi "$(stat -c %s "$work/100mb.cdi")" "$(reads "$work/100mb.cdi")"
printf '%s: %s bytes, %s reads\n' 3gb.cdi "$(stat -c %s "$work/3gb.cdi")" "$(reads "$work/3gb.cdi")"
