#!/usr/bin/env bash
# merrow.exe carries what Windows and its users expect of a program: the manifest with each of
# its settings, the version strings that Explorer's Properties show, and the icon in every size
# from 16 to 256 pixels. Read from the built file with wrestool and icotool (icoutils).
#
#   resources_check.sh MERROW_EXE RELEASE
set -euo pipefail
exe=$(realpath "$1"); release=$2
for tool in wrestool icotool python3; do
  command -v "$tool" >/dev/null || { echo "resources_check: $tool is missing"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; passed=$((passed + 1)); }

wrestool -x --raw --type=24 "$exe" >"$work/manifest.xml"
[ "$(wrestool -l --type=24 "$exe" | wc -l)" = 1 ] || fail "not exactly one manifest"
while IFS='|' read -r what pattern; do
  grep -q -E "$pattern" "$work/manifest.xml" || fail "manifest: no $what"
  ok "manifest: $what"
done <<'LIST'
UTF-8 as the active code page|<activeCodePage [^>]*>UTF-8</activeCodePage>
long paths|<longPathAware [^>]*>true</longPathAware>
Common Controls 6|name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
per-monitor DPI awareness (v2)|<dpiAwareness [^>]*>PerMonitorV2</dpiAwareness>
per-monitor DPI awareness (before Windows 10 1607)|<dpiAware [^>]*>true/pm</dpiAware>
Windows 10 and 11|<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/>
no elevation|<requestedExecutionLevel level="asInvoker"
LIST
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/manifest.xml" ||
  fail "the manifest is not well-formed XML"
ok "manifest: well-formed"

# The version resource: VS_FIXEDFILEINFO, then UTF-16 key and value strings.
wrestool -x --raw --type=16 "$exe" >"$work/version.bin"
python3 - "$work/version.bin" "$release" <<'PY' || fail "version resource"
import struct, sys
data = open(sys.argv[1], "rb").read()
release = sys.argv[2]
at = data.find(struct.pack("<I", 0xFEEF04BD))
assert at >= 0, "no VS_FIXEDFILEINFO"
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", data, at + 8)
assert (file_ms, file_ls) == (0x00000003, 0), f"FILEVERSION {file_ms:08x} {file_ls:08x}"
assert (product_ms, product_ls) == (0x00000003, 0), f"PRODUCTVERSION {product_ms:08x}"
text = data.decode("utf-16-le", errors="replace")
expected = {
    "FileVersion": release, "ProductVersion": release, "ProductName": "Merrow",
    "OriginalFilename": "merrow.exe",
    "FileDescription": "Merrow: lengthens the short audio tracks of CDI images",
}
for key, value in expected.items():
    assert f"{key}\0" in text, f"no {key}"
    after = text.split(f"{key}\0", 1)[1].lstrip("\0")
    assert after.startswith(value + "\0"), f"{key} is {after.split(chr(0))[0]!r}"
    print(f"ok: version: {key} {value}")
print("ok: version: 0.3.0.0 as numbers")
PY
passed=$((passed + 6))

wrestool -x --type=14 "$exe" -o "$work/icon.ico"
sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
[ "$sizes" = "16 24 32 48 64 128 256 " ] || fail "icon sizes: $sizes"
ok "icon: $sizes"
echo "$passed passed, 0 failed"
