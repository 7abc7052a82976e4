#!/usr/bin/env bash
# merrow.exe with real windows: under wine on a virtual X screen, each box and the Open dialog
# must appear with their titles and texts, close on a click, and the run must end as it should.
#
#   wine_gui_check.sh MERROW_EXE NATIVE_MERROW FIXTURE_TOOL OUT_DIR
#
# Screenshots of the dialog and the boxes land in OUT_DIR. The box texts are read from wine's
# relay trace of MessageBoxA, which shows the text, the title and the flags passed.
#
# With no window manager on the screen, keys sent with xdotool do not reach the windows, so
# every action is a click at a position inside the window. Every wait is timed out.
set -euo pipefail
exe=$(realpath "$1"); native=$(realpath "$2"); fixture_tool=$(realpath "$3"); out_dir=$4
mkdir -p "$out_dir"; out_dir=$(realpath "$out_dir")
for tool in Xvfb xdotool import wine; do
  command -v "$tool" >/dev/null || { echo "wine_gui_check: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A virtual screen on a free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# A prefix of our own, whose relay trace shows only the calls that matter here.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
timeout 180 wine wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'user32.MessageBoxA' /f >/dev/null 2>&1 || fail "could not set up the relay trace"

# Starts merrow.exe in the background in folder $1 with the remaining arguments.
start() {
  local dir=$1; shift
  rm -f "$dir/rc"
  (cd "$dir" && WINEDEBUG=-all,+relay wine "$exe" "$@" >"$dir/out" 2>"$dir/err"; echo $? >"$dir/rc") &
}

wait_window() {  # prints the id of the visible window titled exactly $1
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) ||
    fail "no window titled '$1' appeared"
  [ -n "$id" ] || fail "no window titled '$1' appeared"
  sleep 0.5  # let it finish drawing
  echo "$id"
}

click() {  # click in window $1 at $2,$3 from its top-left corner (negative: from bottom-right)
  local X Y WIDTH HEIGHT SCREEN WINDOW x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$x" -lt 0 ] && x=$((WIDTH + x))
  [ "$y" -lt 0 ] && y=$((HEIGHT + y))
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

click_ok() { click "$1" $(( $(xdotool getwindowgeometry --shell "$1" | sed -n 's/WIDTH=//p') / 2 )) -22; }

wait_exit() {
  for _ in $(seq 600); do [ -s "$1/rc" ] && break; sleep 0.1; done
  [ -s "$1/rc" ] || fail "merrow.exe did not end"
  [ "$(cat "$1/rc")" = 0 ] || fail "exit status $(cat "$1/rc"), not 0"
}

box_call() { grep -a 'Call user32.MessageBoxA(' "$1/err" | sed 's/^[0-9a-f]*:Call //; s/) ret=.*/)/'; }

expect_box() {  # the one box of the run in $1: text $2, title $3 (or null), flags $4
  local want
  if [ "$3" = null ]; then want="00000000"; else want="[0-9a-f]* \"$3\""; fi
  box_call "$1" | grep -q -E "^user32\.MessageBoxA\(00000000,[0-9a-f]+ \"$2\",$want,$4\)$" ||
    fail "box in $1: got '$(box_call "$1")'"
  [ "$(box_call "$1" | wc -l)" = 1 ] || fail "more than one box in $1"
}

transcript() { tr -d '\r' <"$1/out"; }

expect_fixed() {  # the run in $1 on image path $2 repaired the sample as the native build does
  expect_box "$1" '\\nImage is now fixed!' Success 00000040
  [ "$(transcript "$1")" = "Merrow 0.3a

Processing file: '$2'
$typical_tail" ] || fail "transcript in $1: $(transcript "$1")"
  cmp -s "$1/sample.cdi" "$work/native.cdi" || fail "the image in $1 differs from the native run's"
}

typical_tail="Header offset: 5223200

Analyzing image...
This is a v3 image
Found 1 session(s)

Session 1 has 3 track(s)
Track:  1  Type: Mode1  Size: 850     
Track:  2  Type: Audio  Size: 150     
Trying to fix (stealing 152 sectors)...Success!
Track:  3  Type: Audio  Size: 748     "

# 1. An image that gets fixed: the Success box, closed with OK; the image as the native build
#    leaves it.
mkdir "$work/fixed"
"$fixture_tool" sample "$work/fixed/sample.cdi"
cp "$work/fixed/sample.cdi" "$work/native.cdi"
"$native" "$work/native.cdi" >/dev/null 2>&1
start "$work/fixed" sample.cdi
id=$(wait_window Success)
import -window "$id" "$out_dir/box-success.png"
click_ok "$id"
wait_exit "$work/fixed"
expect_fixed "$work/fixed" sample.cdi
echo "ok: Success box shown and closed; image fixed as by the native build"

# 2. A format error: the error box with the system's default title.
mkdir "$work/error"
python3 -c 'import struct,sys; open(sys.argv[1],"wb").write(bytes(64) + struct.pack("<II", 0x80000005, 0))' \
  "$work/error/bad.cdi"
cp "$work/error/bad.cdi" "$work/bad-before.cdi"
start "$work/error" bad.cdi
id=$(wait_window Error)
import -window "$id" "$out_dir/box-error.png"
click_ok "$id"
wait_exit "$work/error"
expect_box "$work/error" 'Bad format: Could not find header' null 00000010
cmp -s "$work/error/bad.cdi" "$work/bad-before.cdi" || fail "the damaged image was changed"
echo "ok: error box titled Error shown and closed; image untouched"

# 3. No argument: the Open dialog; Cancel ends the run with no box.
mkdir "$work/cancel"
"$fixture_tool" sample "$work/cancel/sample.cdi"
cp "$work/cancel/sample.cdi" "$work/cancel-before.cdi"
start "$work/cancel"
id=$(wait_window 'Select CDI image to open\.\.\.')
import -window "$id" "$out_dir/dialog-open.png"
click "$id" -50 -20  # Cancel
wait_exit "$work/cancel"
[ "$(transcript "$work/cancel")" = "Merrow 0.3a

Exit requested by user" ] || fail "transcript of the cancel: $(transcript "$work/cancel")"
[ -z "$(box_call "$work/cancel")" ] || fail "a box was shown after the cancel"
cmp -s "$work/cancel/sample.cdi" "$work/cancel-before.cdi" || fail "the image was changed"
echo "ok: Open dialog shown; Cancel ends with 'Exit requested by user' and no box"

# 4. No argument: the file chosen in the dialog is repaired.
mkdir "$work/chosen"
"$fixture_tool" sample "$work/chosen/sample.cdi"
start "$work/chosen"
id=$(wait_window 'Select CDI image to open\.\.\.')
# The list may still be filling on a slow machine: pick the file and press Open until the
# dialog gives way to the box.
for _ in 1 2 3 4 5; do
  click "$id" 51 40    # the one file in the list
  sleep 0.5
  click "$id" -50 -47  # Open
  timeout 5 xdotool search --sync --onlyvisible --name '^Success$' >/dev/null 2>&1 && break
done
id=$(wait_window Success)
click_ok "$id"
wait_exit "$work/chosen"
path=$(transcript "$work/chosen" | sed -n "s/^Processing file: '\(.*\)'$/\1/p")
case "$path" in
  [A-Z]:\\*\\sample.cdi) ;;
  *) fail "the dialog did not give the full path of the file: '$path'" ;;
esac
expect_fixed "$work/chosen" "$path"
echo "ok: the file chosen in the Open dialog is repaired"
echo "4 passed, 0 failed"
