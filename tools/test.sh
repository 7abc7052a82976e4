#!/usr/bin/env bash
# Checks the code's form, builds both programs and runs every test: the native build's unit and
# end-to-end tests, the same end-to-end table against merrow.exe under wine, merrow.exe's
# resources, the real-window check on a virtual screen under a window manager, the strace check,
# the Windows release archive, the Debian package, the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a bounded fuzzing run.
#
# Installs the Debian packages it needs when they are missing. FUZZ_SECONDS sets the length of
# the fuzzing run (120 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

source tools/packages.sh
have() { command -v "$1" >/dev/null 2>&1; }
need=()
have clang-format || need+=(clang-format)
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
have wine || need+=(wine wine64)
have Xvfb || need+=(xvfb)
have xdotool || need+=(xdotool)
[ -x /usr/bin/import ] || need+=(imagemagick)
have clang++-14 || need+=(clang-14)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
have strace || need+=(strace)
have valgrind || need+=(valgrind)
have wrestool || need+=(icoutils)
have openbox || need+=(openbox)
have xwininfo || need+=(x11-utils)
have dpkg-shlibdeps || need+=(dpkg-dev)
have lexgrog || need+=(man-db)
have lintian || need+=(lintian)
have hyperfine || need+=(hyperfine)  # for bench/run.sh
have genisoimage || need+=(genisoimage)  # real file systems in the discs of the report's tests
have chdman || need+=(mame-tools)  # reads the CUE exports back
have cdrdao || need+=(cdrdao)        # places the CUE exports' tracks
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)  # the tests read --json
need_build_libraries
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || need+=(libz-mingw-w64-dev)  # zlib for merrow.exe
install_needs

echo "== the code's form, as .clang-format has it"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

echo "== Windows build and release archive"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --build --preset windows --target package >/dev/null
python3 - <<'PY'
import glob, zipfile
archives = glob.glob("build/windows/merrow-*-win64.zip")
assert len(archives) == 1, archives
archive = zipfile.ZipFile(archives[0])
top = archives[0].split("/")[-1][:-len(".zip")] + "/"
names = sorted(n for n in archive.namelist() if not n.endswith("/"))
assert names == [top + n for n in ["LICENSE.txt", "README.txt", "merrow.exe", "sample.cdi"]], names
for text in ["LICENSE.txt", "README.txt"]:
    body = archive.read(top + text)
    assert b"\r\n" in body and b"\n" not in body.replace(b"\r\n", b""), text + " is not CRLF"
    assert b"@" + b"MERROW_RELEASE@" not in body, text
print(f"{archives[0]}: {', '.join(names)}")
PY

echo "== native build and every test, the Windows ones included"
cmake --preset default -DMERROW_WINDOWS_EXE="$PWD/build/windows/merrow.exe" >/dev/null
cmake --build --preset default -j "$jobs"
# The tool checks are registered only where their tools are found: make sure none is missing.
registered=$(ctest --preset default -N)
for check in wine.real_windows windows.resources strace.one_write_per_repair crash.kill_harness \
  wine.Run; do
  grep -q "$check" <<<"$registered" || { echo "test.sh: $check is not registered"; exit 1; }
done
totals=$(mktemp)
trap 'rm -f "$totals" "$totals.last"' EXIT
echo "format: 1 passed, 0 failed" >>"$totals"  # checked above: a file out of form ends the run
# Runs a suite as it is, and keeps its count for the one line at the end that totals them.
counted() {
  "$@" 2>&1 | tee "$totals.last"
  grep -E '(tests passed|^[0-9]+ passed, [0-9]+ failed)' "$totals.last" | tail -n 1 >>"$totals"
}
counted ctest --preset default -j "$jobs"

echo "== the Debian package, from a build without the tests"
cmake --preset release >/dev/null
cmake --build --preset release --target package -j "$jobs" >/dev/null
release=$(sed -n 's/^set(MERROW_RELEASE "\(.*\)")$/\1/p' CMakeLists.txt)
counted bash tests/package/deb_check.sh \
  build/release/merrow_"$release"_"$(dpkg --print-architecture)".deb examples/sample.cdi "$release"

echo "== the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 counted ctest --preset sanitize -j "$jobs"

echo "== fuzzing for ${FUZZ_SECONDS:-120} seconds"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz_dir=$(mktemp -d)
trap 'rm -rf "$fuzz_dir" "$totals" "$totals.last"' EXIT
mkdir "$fuzz_dir/corpus" "$fuzz_dir/crashes"
build/fuzz/fuzz/fuzz_scan -max_total_time="${FUZZ_SECONDS:-120}" -max_len=48000 \
  -print_final_stats=1 -artifact_prefix="$fuzz_dir/crashes/" "$fuzz_dir/corpus" fuzz/corpus \
  2>"$fuzz_dir/log" || { tail -n 60 "$fuzz_dir/log"; exit 1; }
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss)' "$fuzz_dir/log"
grep -E '^#[0-9]+[[:space:]]+DONE' "$fuzz_dir/log" || tail -n 1 "$fuzz_dir/log"
echo "fuzzing: 1 passed, 0 failed" | tee -a "$totals"
# One line for every suite: ctest's "N% tests passed, F tests failed out of T", and the
# scripts' "P passed, F failed".
python3 - "$totals" <<'PY'
import re, sys
passed = failed = 0
for line in open(sys.argv[1]):
    m = re.search(r"tests passed, (\d+) tests failed out of (\d+)", line)
    if m:
        failed += int(m.group(1))
        passed += int(m.group(2)) - int(m.group(1))
        continue
    m = re.search(r"(\d+) passed, (\d+) failed", line)
    if m:
        passed += int(m.group(1))
        failed += int(m.group(2))
print(f"total: {passed} passed, {failed} failed")
PY
