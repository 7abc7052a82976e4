#!/usr/bin/env bash
# Measures what a run of merrow costs and how that grows with the image and its tracks.
#
#   A  a V3 image of 99 audio tracks with 255-byte names, none short: 99 passes of 99 tracks
#   B  the same with 49 short tracks that are refused in every pass
#   C  a clean two-track image
#   A' A at the end of a 3.5 GiB sparse file
#   D  a real writer's V3 image of 99 audio tracks, none short, each with a CD-Text block, the
#      flag's block, the capacity block and the V3 block, its 268 MB of sector data sparse
#   E  D written as version 3.5, its header found from the end of the file
#   F  99 audio tracks, the first of 1,000,000 sectors and every other of 100: the track-by-track
#      repair gives up, and the plan moves sectors across all 98 boundaries
#
# Prints system calls (strace, the transcript's writes to standard output left out), bytes
# read from the image, instructions (callgrind) and wall time (hyperfine), with the ratios the
# program must keep: A and B at most C + 16 system calls, D, E and A' the same as A, E reading
# the same bytes as D,
# (A - C) / 9801 at most 300 instructions per descriptor walked, A at most 2 x C in wall time.
#
# Usage: bench/run.sh [BUILD_DIR]   (default build/default, built with the default preset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
source bench/lib.sh
bench_programs "$build"
bench_needs strace valgrind hyperfine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture_tool" bench "$work"
cd "$work"

# System calls of one run, without the transcript's writes; and the bytes read from the image.
syscalls() {
  strace -f -qq -o trace.txt "$merrow" "$1" >/dev/null 2>&1 || true  # its exit status is the outcome
  grep -v -E '^[0-9]+ +write\(1,' trace.txt | grep -c -E '^[0-9]+ +[a-z_0-9]+\('
}
bytes_read() {
  strace -f -qq -e trace=openat,read,pread64 -o reads.txt "$merrow" "$1" >/dev/null 2>&1 || true
  # Only the reads on the image's own descriptor count, not the loader's.
  awk -v image="\"$1\"" -F'= ' '
    index($0, "openat(") && index($0, image) { fd = $NF }
    fd != "" && match($0, /(read|pread64)\([0-9]+,/) {
      split(substr($0, RSTART, RLENGTH), p, "("); sub(",", "", p[2])
      if (p[2] == fd) n += $NF
    }
    END { print n + 0 }' reads.txt
}
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$merrow" "$1" 2>cg.txt >/dev/null || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' cg.txt
}

sa=$(syscalls a.cdi); sb=$(syscalls b.cdi); sc=$(syscalls c.cdi); ss=$(syscalls a_sparse.cdi)
sd=$(syscalls d.cdi); se=$(syscalls e.cdi)
# Runs that repair change their image: each measure gets a fresh copy. G, two tracks of which
# one is short, is the smallest repair, for F's system calls to be compared with.
"$fixture_tool" audio g.cdi 100 1000
fresh() { cp "$1" "fresh-$1"; echo "fresh-$1"; }
sf=$(syscalls "$(fresh f.cdi)"); sg=$(syscalls "$(fresh g.cdi)")
ra=$(bytes_read a.cdi); rs=$(bytes_read a_sparse.cdi); rd=$(bytes_read d.cdi)
re=$(bytes_read e.cdi)
ia=$(instructions a.cdi); ib=$(instructions b.cdi); ic=$(instructions c.cdi)
id=$(instructions d.cdi); ie=$(instructions e.cdi); if_=$(instructions "$(fresh f.cdi)")
ig=$(instructions "$(fresh g.cdi)")
# The transcript of a run, in lines.
lines() { { "$merrow" "$(fresh "$1")" 2>/dev/null || true; } | wc -l; }
lb=$(lines b.cdi); lf=$(lines f.cdi)
hyperfine -N -i --warmup 20 --runs 300 --export-json times.json \
  "$merrow a.cdi" "$merrow c.cdi" >/dev/null 2>&1
read -r ta tc < <(python3 -c '
import json; r = json.load(open("times.json"))["results"]
print(r[0]["mean"] * 1e6, r[1]["mean"] * 1e6)')

verdict() { if [ "$1" = 1 ]; then echo ok; else echo FAILED; fi; }
per=$(( (ia - ic) / 9801 )); per_d=$(( (id - ic) / 9801 )); per_e=$(( (ie - ic) / 9801 ))
printf 'image sizes: A %s bytes, B %s bytes, C %s bytes, A-sparse %s bytes, D %s bytes, E %s bytes\n' \
  "$(stat -c %s a.cdi)" "$(stat -c %s b.cdi)" "$(stat -c %s c.cdi)" "$(stat -c %s a_sparse.cdi)" \
  "$(stat -c %s d.cdi)" "$(stat -c %s e.cdi)"
printf 'system calls (transcript writes left out): A %d, B %d, C %d, A-sparse %d, D %d, E %d\n' \
  "$sa" "$sb" "$sc" "$ss" "$sd" "$se"
printf '  A - C = %d, B - C = %d (at most 16): %s\n' $((sa - sc)) $((sb - sc)) \
  "$(verdict $(( sa - sc <= 16 && sb - sc <= 16 )))"
printf '  A-sparse, D and E equal to A: %s\n' "$(verdict $(( ss == sa && sd == sa && se == sa )))"
printf 'bytes read from the image: A %d, A-sparse %d, D %d, E %d: %s\n' "$ra" "$rs" "$rd" "$re" \
  "$(verdict $(( ra == rs && re == rd )))"
printf 'instructions: A %d, B %d, C %d, D %d, E %d\n' "$ia" "$ib" "$ic" "$id" "$ie"
printf '  (A - C) / 9801 = %d per descriptor walked (at most 300): %s\n' "$per" "$(verdict $(( per <= 300 )))"
printf '  (D - C) / 9801 = %d, (E - C) / 9801 = %d per descriptor walked\n' "$per_d" "$per_e"
printf 'repairs: F (the plan, 99 tracks) %d system calls, G (one transfer, 2 tracks) %d: %s\n' \
  "$sf" "$sg" "$(verdict $(( sf == sg )))"
printf '  instructions: F %d, G %d\n' "$if_" "$ig"
printf 'transcript lines: B %d, F %d\n' "$lb" "$lf"
python3 - "$ta" "$tc" <<'PY'
import sys
ta, tc = map(float, sys.argv[1:])
print(f"wall time (hyperfine, mean of 300): A {ta:.0f} us, C {tc:.0f} us")
print(f"  A / C = {ta / tc:.2f} (at most 2): {'ok' if ta <= 2 * tc else 'FAILED'}")
PY
