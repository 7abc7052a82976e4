# What the benchmarks share; sourced, from the repository's root.

# Builds merrow and fixture_tool into $1 where they are missing, and sets $merrow and
# $fixture_tool to their paths.
bench_programs() {
  local build=$1
  if [ ! -x "$build/merrow" ] || [ ! -x "$build/tests/fixture_tool" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target merrow fixture_tool -j "$(nproc)" >/dev/null
  fi
  merrow=$(realpath "$build/merrow")
  fixture_tool=$(realpath "$build/tests/fixture_tool")
}

# Ends the benchmark, status 2, when a tool it needs is missing.
bench_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)"; exit 2; }
  done
}

# Fills the audio tracks of image $1 (pregaps included) with random bytes, where the builder
# leaves a hole: so that nothing is copied sparse, and nothing hashes faster for being zeros.
random_audio() {
  MERROW="$merrow" IMAGE="$1" python3 - <<'PY'
import json, os, subprocess
image = os.environ["IMAGE"]
doc = json.loads(subprocess.run([os.environ["MERROW"], "--check", "--json", image],
                                capture_output=True, text=True).stdout)
with open(image, "r+b") as f:
    for s in doc["images"][0]["sessions"]:
        for t in s["tracks"]:
            if t["mode"] != "audio":
                continue
            f.seek(t["offset"] - t["pregap"] * 2352)
            left = (t["pregap"] + t["length"]) * 2352
            while left > 0:
                n = min(left, 1 << 24)
                f.write(os.urandom(n))
                left -= n
PY
}
