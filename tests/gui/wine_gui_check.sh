#!/usr/bin/env bash
# merrow.exe with real windows, as a user meets them: under wine on a virtual X screen with a
# window manager (openbox), so that the windows have title bars and keys reach them. Each box
# and the Open dialog must appear with their titles and texts, answer the keys a user presses
# (Enter for OK and Open, Escape for Cancel), and the run must end as it should.
#
#   wine_gui_check.sh MERROW_EXE NATIVE_MERROW FIXTURE_TOOL OUT_DIR
#
# Screenshots land in OUT_DIR: the dialog and the boxes with their title bars, and a whole run
# in its console window. The box texts are read from wine's relay trace of MessageBoxA, which
# shows the text, the title and the flags passed. Every wait is timed out.
set -euo pipefail
exe=$(realpath "$1"); native=$(realpath "$2"); fixture_tool=$(realpath "$3"); out_dir=$4
mkdir -p "$out_dir"; out_dir=$(realpath "$out_dir")
for tool in Xvfb openbox xdotool xwininfo xprop import wine wineconsole; do
  command -v "$tool" >/dev/null || { echo "wine_gui_check: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid= wm_pid=
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; passed=$((passed + 1)); }

# A virtual screen on a free display number, and a window manager on it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1; done

# A prefix of our own, whose relay trace shows only the calls that matter here.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
timeout 180 wine wineboot --init >/dev/null 2>&1 || fail "wineboot failed"
timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'user32.MessageBoxA' /f >/dev/null 2>&1 || fail "could not set up the relay trace"

# Starts merrow.exe in the background in folder $1 with the remaining arguments, as a person
# at a console starts it: standard error on a terminal (script's), where the relay trace lands
# too, in $1/err; the transcript in $1/out.
start() {
  local dir=$1 command; shift
  rm -f "$dir/rc"
  printf -v command '%q ' wine "$exe" "$@"
  (cd "$dir" && { rc=0
    WINEDEBUG=-all,+relay script -qefc "$command>out" err </dev/null >/dev/null 2>&1 || rc=$?
    echo "$rc" >"$dir/rc"; }) &
}

# The same with standard error in a file, as a script or a frontend runs it.
start_redirected() {
  local dir=$1; shift
  rm -f "$dir/rc"
  (cd "$dir" && { rc=0; WINEDEBUG=-all,+relay wine "$exe" "$@" >"$dir/out" 2>"$dir/err" || rc=$?
    echo "$rc" >"$dir/rc"; }) &
}

wait_window() {  # prints the id of the visible window titled exactly $1
  local ids id
  # All the ids are read before the first is taken: a pipe into head could close on xdotool
  # while it still writes a second one, and pipefail would call that a failure.
  ids=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null) ||
    fail "no window titled '$1' appeared"
  id=${ids%%$'\n'*}
  [ -n "$id" ] || fail "no window titled '$1' appeared"
  sleep 1  # let it finish drawing
  echo "$id"
}

press() {  # gives window $1 the focus, as a click on it would, and presses key $2
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key --clearmodifiers "$2"
}

geometry() {  # sets X, Y, WIDTH and HEIGHT of window $1's own area on the screen
  # xwininfo, not xdotool: under a window manager xdotool counts the title bar in twice.
  local info
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
}

click() {  # click in window $1 at $2,$3 from its top-left corner (negative: from bottom-right)
  local x=$2 y=$3
  geometry "$1"
  [ "$x" -lt 0 ] && x=$((WIDTH + x))
  [ "$y" -lt 0 ] && y=$((HEIGHT + y))
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

shot() {  # the window $1 with the window manager's frame around it, title bar included
  import -frame -window "$1" "$2"
}

gone() {  # waits until no visible window is titled exactly $1
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window titled '$1' did not close"
}

wait_exit() {  # the run in $1 ends with exit status $2
  for _ in $(seq 600); do [ -s "$1/rc" ] && break; sleep 0.1; done
  [ -s "$1/rc" ] || fail "merrow.exe did not end"
  [ "$(cat "$1/rc")" = "$2" ] || fail "exit status $(cat "$1/rc"), not $2"
}

box_call() { grep -a 'Call user32.MessageBoxA(' "$1/err" | sed 's/^.*Call user32/user32/; s/) ret=.*/)/'; }

expect_box() {  # the one box of the run in $1: text $2, title $3 (or null), flags $4
  local want
  if [ "$3" = null ]; then want="00000000"; else want="[0-9a-f]* \"$3\""; fi
  box_call "$1" | grep -q -E "^user32\.MessageBoxA\(00000000,[0-9a-f]+ \"$2\",$want,$4\)$" ||
    fail "box in $1: got '$(box_call "$1")'"
  [ "$(box_call "$1" | wc -l)" = 1 ] || fail "more than one box in $1"
}

transcript() { tr -d '\r' <"$1/out"; }
expect_images_run() {  # the run in $1 processed $2 images, one batch
  [ "$(transcript "$1" | grep -c '^Processing file: ')" = "$2" ] ||
    fail "the run did not process $2 images as one batch: $(transcript "$1")"
}

typical_tail="Header offset: 4231072

Analyzing image...
This is a v3.5 image
Found 2 session(s)

Session 1 has 2 track(s)
Track:  1  Type: Audio  Size: 150     
Trying to fix (stealing 152 sectors)...Success!
Track:  2  Type: Audio  Size: 748     "

# The banner is the version's first line, as the native build gives it.
banner=$("$native" --version)
banner=${banner%%$'\n'*}
"$fixture_tool" sample "$work/sample.cdi"
cp "$work/sample.cdi" "$work/native.cdi"
"$native" "$work/native.cdi" >/dev/null 2>&1 || [ $? = 1 ]  # 1: fixed

expect_fixed() {  # the run in $1 repaired image $3, named $2 in the transcript, as natively
  expect_box "$1" '\\nImage is now fixed!' Success 00000040
  [ "$(transcript "$1")" = "$banner

Processing file: '$2'
$typical_tail" ] || fail "transcript in $1: $(transcript "$1")"
  cmp -s "$3" "$work/native.cdi" || fail "the image in $1 differs from the native run's"
}

# 1. An image that gets fixed: the Success box, closed with Enter; the image as the native
#    build leaves it.
mkdir "$work/fixed"
cp "$work/sample.cdi" "$work/fixed/sample.cdi"
start "$work/fixed" sample.cdi
id=$(wait_window Success)
shot "$id" "$out_dir/box-success.png"
press "$id" Return
wait_exit "$work/fixed" 1
expect_fixed "$work/fixed" sample.cdi "$work/fixed/sample.cdi"
ok "Success box shown and closed with Enter; the image fixed as by the native build"

# 2. A format error: the error box with the system's default title.
mkdir "$work/error"
python3 -c 'import struct,sys; open(sys.argv[1],"wb").write(bytes(64) + struct.pack("<II", 0x80000005, 0))' \
  "$work/error/bad.cdi"
cp "$work/error/bad.cdi" "$work/bad-before.cdi"
start "$work/error" bad.cdi
id=$(wait_window Error)
shot "$id" "$out_dir/box-error.png"
press "$id" Return
wait_exit "$work/error" 8
expect_box "$work/error" \
  'Bad format: Could not find header\\n\\nNothing was written\\n\\nNext: Not a CDI image Merrow reads: find a CDI copy of the disc, or download it again\.' \
  null 00000010
cmp -s "$work/error/bad.cdi" "$work/bad-before.cdi" || fail "the damaged image was changed"
ok "error box titled Error shown and closed with Enter; the image untouched"

# 3. No argument: the Open dialog; Escape cancels it, and the run ends with no box.
mkdir "$work/cancel"
cp "$work/sample.cdi" "$work/cancel/sample.cdi"
start "$work/cancel"
id=$(wait_window 'Select CDI image to open\.\.\.')
shot "$id" "$out_dir/dialog-open.png"
press "$id" Escape
wait_exit "$work/cancel" 32
[ "$(transcript "$work/cancel")" = "$banner

Exit requested by user" ] || fail "transcript of the cancel: $(transcript "$work/cancel")"
[ -z "$(box_call "$work/cancel")" ] || fail "a box was shown after the cancel"
cmp -s "$work/cancel/sample.cdi" "$work/sample.cdi" || fail "the image was changed"
ok "Open dialog shown; Escape ends the run with 'Exit requested by user' and no box"

# 4. No argument: a file with a Japanese name, chosen in the dialog and opened with Enter, is
#    repaired, and the transcript names it.
name='ゲーム 1.cdi'
mkdir "$work/chosen"
cp "$work/sample.cdi" "$work/chosen/$name"
start "$work/chosen"
id=$(wait_window 'Select CDI image to open\.\.\.')
# The list may still be filling on a slow machine: pick the file and press Enter until the
# dialog is gone.
for _ in 1 2 3 4 5; do
  xwininfo -id "$id" >/dev/null 2>&1 || break
  click "$id" 51 40 2>/dev/null || true  # the one file in the list
  sleep 0.5
  press "$id" Return 2>/dev/null || true
  for _ in $(seq 50); do xwininfo -id "$id" >/dev/null 2>&1 || break; sleep 0.1; done
done
box=$(wait_window Success)
press "$box" Return
wait_exit "$work/chosen" 1
path=$(transcript "$work/chosen" | sed -n "s/^Processing file: '\(.*\)'$/\1/p")
case "$path" in
  [A-Z]:\\*\\"$name") ;;
  *) fail "the dialog did not give the full path of the file: '$path'" ;;
esac
expect_fixed "$work/chosen" "$path" "$work/chosen/$name"
ok "the Japanese-named file chosen in the Open dialog is repaired and named in the transcript"

# 5. A whole run as a user sees it: the console window with its transcript, in UTF-8, behind
#    the Success box.
name='Игра 2.cdi'
mkdir "$work/console"
cp "$work/sample.cdi" "$work/console/$name"
(cd "$work/console" && { rc=0; wineconsole "$exe" "$name" >/dev/null 2>&1 || rc=$?
  echo "$rc" >"$work/console/rc"; }) &
box=$(wait_window Success)
console=$(xdotool search --onlyvisible --name 'merrow\.exe$')
console=${console%%$'\n'*}
[ -n "$console" ] || fail "no console window"
# The area of the screen that holds both windows, their frames included.
geometry "$console"
left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
geometry "$box"
left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
right=$((X + WIDTH > right ? X + WIDTH : right)) bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
left=$((left > 4 ? left - 4 : 0)) top=$((top > 24 ? top - 24 : 0))
import -window root -crop "$((right + 4 - left))x$((bottom + 4 - top))+$left+$top" +repage \
  "$out_dir/run-console.png"
press "$box" Return
# merrow.exe is the only program on this console, as when Explorer starts it: the window waits
# for a key, so that the transcript can be read before it closes.
sleep 2
[ -s "$work/console/rc" ] && fail "the console closed without waiting for a key"
xdotool search --onlyvisible --name 'merrow\.exe$' >/dev/null || fail "the console window is gone"
press "$console" space
wait_exit "$work/console" 1
cmp -s "$work/console/$name" "$work/native.cdi" || fail "the image in the console run differs"
ok "a whole run in its console window, behind the Success box; the window waits for a key"

# 6. Three files dropped on merrow.exe arrive as three arguments: one batch, each image with
#    its transcript, and one box at the end with the totals, an error box since one image could
#    not be processed.
mkdir "$work/batch"
cp "$work/sample.cdi" "$work/batch/a.cdi"
cp "$work/native.cdi" "$work/batch/b.cdi"
cp "$work/bad-before.cdi" "$work/batch/c.cdi"
start "$work/batch" a.cdi b.cdi c.cdi
id=$(wait_window Error)
press "$id" Return
wait_exit "$work/batch" 9
expect_box "$work/batch" \
  '3 images: 1 fixed, 1 nothing to do, 1 could not be processed\\n\\nNot fine:\\nc\.cdi' null 00000010
expect_images_run "$work/batch" 3
cmp -s "$work/batch/a.cdi" "$work/native.cdi" || fail "a.cdi was not fixed as by the native build"
cmp -s "$work/batch/b.cdi" "$work/native.cdi" || fail "b.cdi was changed"
cmp -s "$work/batch/c.cdi" "$work/bad-before.cdi" || fail "c.cdi was changed"
ok "three dropped files run as one batch with a single box of totals that names the failure"

# 7. The Open dialog takes several images at once: two names typed in its name field, in
#    quotes, run as one batch; a name that was not chosen is never taken.
mkdir "$work/multi"
cp "$work/sample.cdi" "$work/multi/a.cdi"
cp "$work/sample.cdi" "$work/multi/b.cdi"
cp "$work/sample.cdi" "$work/multi/not-chosen.cdi"
start "$work/multi"
id=$(wait_window 'Select CDI image to open\.\.\.')
# The dialog opens where the last one was left: first to the batch's folder, then the names.
# Keys typed while the dialog still fills its list can be lost: each step selects the name
# field's text and types it whole again until the dialog has taken it.
folder=$(winepath -w "$work/multi")
for _ in 1 2 3 4 5; do
  press "$id" ctrl+a
  xdotool type --delay 30 "$folder"
  press "$id" Return
  sleep 1
  # In the folder, the list shows its three images.
  xwininfo -id "$id" -tree >/dev/null 2>&1 || break
  press "$id" ctrl+a
  xdotool type --delay 30 '"a.cdi" "b.cdi"'
  press "$id" Return
  for _ in $(seq 50); do xwininfo -id "$id" >/dev/null 2>&1 || break 2; sleep 0.1; done
done
box=$(wait_window Success)
press "$box" Return
wait_exit "$work/multi" 1
expect_images_run "$work/multi" 2
cmp -s "$work/multi/a.cdi" "$work/native.cdi" || fail "a.cdi was not fixed"
cmp -s "$work/multi/b.cdi" "$work/native.cdi" || fail "b.cdi was not fixed"
cmp -s "$work/multi/not-chosen.cdi" "$work/sample.cdi" || fail "a file not chosen was changed"
ok "two images chosen at once in the Open dialog run as one batch"

# 8. An image that keeps an error: the box is titled so, with the warning icon, and ends with
#    the error's line and what to do.
mkdir "$work/left"
"$fixture_tool" audio "$work/left/left.cdi" 1000 900
start "$work/left" left.cdi
id=$(wait_window 'Errors left')
shot "$id" "$out_dir/box-errors-left.png"
press "$id" Return
wait_exit "$work/left" 4
# The relay trace cuts a long text short ("..."): its start is enough.
box_call "$work/left" | grep -q -E '^user32\.MessageBoxA\(00000000,[0-9a-f]+ "\\nImage seems right\.\.\. Nothing to do!\\n\\nerror truncated: .*\\n  Next: Download or copy the image again: .*,[0-9a-f]+ "Errors left",00000030\)$' ||
  fail "box in $work/left: got '$(box_call "$work/left")'"
ok "an error left gets its own title and the warning icon, and the box names the error"

# 9. Standard error in a file, or --no-box: no window at all; the box's title and text are on
#    standard error, and the run ends without anyone pressing a key.
for how in redirected no-box; do
  mkdir "$work/$how"
  cp "$work/bad-before.cdi" "$work/$how/bad.cdi"
  if [ "$how" = redirected ]; then start_redirected "$work/$how" bad.cdi
  else start "$work/$how" --no-box bad.cdi; fi
  wait_exit "$work/$how" 8
  [ -z "$(box_call "$work/$how")" ] || fail "$how: a box window was shown"
  # On wine's console each character comes with cursor commands, and a blank as a move:
  # those are taken out, blanks too, before the text is looked for.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/$how/err" | tr -d ' \r' |
    grep -q 'Badformat:Couldnotfindheader' || fail "$how: the box's text is not on standard error"
done
ok "with standard error in a file, or with --no-box, the box is text and no window waits"
echo "$passed passed, 0 failed"
