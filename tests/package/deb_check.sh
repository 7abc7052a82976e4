#!/usr/bin/env bash
# The Debian package as a user installs it: its name and metadata, the files it puts in place,
# a manual page that man reads, and the program it installs running from there.
#
#   deb_check.sh DEB SAMPLE_IMAGE RELEASE
set -euo pipefail
deb=$(realpath "$1"); sample=$(realpath "$2"); release=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; passed=$((passed + 1)); }

[ "$(basename "$deb")" = "merrow_${release}_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$deb")"
ok "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = merrow ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$release" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "The Merrow authors <merrow@example.org>" ] ||
  fail "Maintainer: $(field Maintainer)"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends: $(field Depends)"
[ "$(field Description | head -n 1)" = \
  "check, repair and convert DiscJuggler CD images" ] || fail "Description's first line"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
while IFS= read -r line; do
  [ "${#line}" -le 80 ] || fail "a description line over 80 columns: $line"
done <<<"$(field Description)"
ok "metadata: merrow $release, $(field Architecture), utils, depends on $(field Depends)"

# lintian, as pedantic as it goes, with its informational tags, and no overrides.
if command -v lintian >/dev/null; then
  tags=$(lintian -I --pedantic --no-override "$deb" 2>/dev/null || true)
  [ -z "$tags" ] || fail "lintian: $tags"
  ok "lintian -I --pedantic: nothing to report"
fi

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
printf '%s\n' /usr/bin/merrow /usr/share/doc/merrow/changelog.gz /usr/share/doc/merrow/copyright \
  /usr/share/doc/merrow/export.md.gz /usr/share/doc/merrow/findings.md.gz \
  /usr/share/doc/merrow/json.md.gz /usr/share/man/man1/merrow.1.gz >"$work/expected"
diff "$work/expected" "$work/files" >/dev/null || fail "contents: $(tr '\n' ' ' <"$work/files")"
# The listing is read whole first: grep -q stopping early would kill dpkg-deb's tar with SIGPIPE.
listing=$(dpkg-deb -c "$deb")
grep -q -E '^-rwxr-xr-x root/root .* \./usr/bin/merrow$' <<<"$listing" ||
  fail "/usr/bin/merrow is not an executable owned by root"
ok "contents: $(tr '\n' ' ' <"$work/files")"

dpkg-deb -x "$deb" "$work/root"
page=$work/root/usr/share/man/man1/merrow.1.gz
[ "$(lexgrog "$page" | sed 's/^[^:]*: //')" = \
  '"merrow - check and repair DiscJuggler CD images (short audio tracks, the whole disc), and convert them to CUE/BIN, cdrdao TOC, ISO or V3.5 CDI"' ] ||
  fail "whatis entry: $(lexgrog "$page")"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
grep -q -- '--version' <<<"$rendered" ||
  fail "the man page does not render"
ok "man page: whatis entry and no warnings"

# The documents the manual's SEE ALSO names are where it says, and read back as written.
for doc in findings export json; do
  gzip -dc "$work/root/usr/share/doc/merrow/$doc.md.gz" | head -n 1 | grep -q '^# ' ||
    fail "/usr/share/doc/merrow/$doc.md.gz does not read back"
  grep -q "/usr/share/doc/merrow/findings.md.gz" <<<"$rendered" || fail "SEE ALSO names no documents"
done
ok "the documents the manual names are in /usr/share/doc/merrow"

merrow=$work/root/usr/bin/merrow
[ "$("$merrow" --version | head -n 1)" = "Merrow $release" ] || fail "--version: $("$merrow" --version)"
"$merrow" --help | head -n 1 | grep -q '^Usage: merrow' || fail "--help"
cp "$sample" "$work/sample.cdi"
status=0
"$merrow" "$work/sample.cdi" >"$work/out" 2>"$work/box" || status=$?
[ "$status" = 1 ] || fail "exit status $status of a repair, not 1"
grep -q 'Trying to fix (stealing 152 sectors)...Success!' "$work/out" || fail "no repair"
[ "$(cat "$work/box")" = "$(printf 'Success\nImage is now fixed!')" ] || fail "box: $(cat "$work/box")"
ok "the installed program: --version, --help, and a repair of the sample"
echo "$passed passed, 0 failed"
