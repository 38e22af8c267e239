#!/usr/bin/env bash
# The settings window's editing under a real X server, keys typed through the server
# (xdotool): a threshold typed as "3,5" or "2.5V" into channel 1's step change is refused when
# applying, with a message naming the text, and nothing is written; a switch toggled twice
# applies to the very same bytes; a number shown rounded is written as typed; Alt+Down walks the
# differences of a comparison across tabs.
#
#   edits_through_x.sh HOST_PROGRAM SAMPLE.fdz
#
# The display is the first free one of $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45").
# Exit 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing or no display is free.
set -u
host=$1
sample=$2
. "$(dirname "$0")/x_server.sh"
. "$(dirname "$0")/settings_window.sh"

# Ctrl+Shift+F5, the apply question, Enter, and the window gone.
apply_and_wait() {
  xdotool key ctrl+shift+F5
  wait_for 'text="您确认使当前设置的定值生效吗？"' "$work/$name.out" || fail "$name: not the apply question"
  xdotool key Return
  wait_for 'wParam=1' "$work/$name.out" || fail "$name: Enter did not apply"
  for _ in $(seq 100); do kill -0 "$hostpid" 2>/dev/null || break; sleep 0.1; done
}

# ------------------------------------------------------------------ a text that is no number
for text in '3,5' '2.5V'; do
  open_window "refused-$text"
  # The window opens with the first value cell of the analog page current: channel 1's step change.
  xdotool type --delay 50 "$text"
  xdotool key Return
  sleep 0.3
  xdotool key ctrl+shift+F5
  wait_for '^box ' "$work/$name.out" || fail "$name: applying showed nothing"
  wait_for "定值“$text”不是数" "$work/$name.out" || fail "$name: the message does not name the text"
  grep -q '您确认使当前设置的定值生效吗' "$work/$name.out" && fail "$name: the apply question came"
  xdotool key Return          # OK
  sleep 0.5
  kill -0 "$hostpid" 2>/dev/null || fail "$name: the window closed"
  cmp -s "$sample" "$work/$name/station.fdz" || fail "$name: the file was written"
  grep -q 'wParam=1' "$work/$name.out" && fail "$name: applied"
  kill "$hostpid"
  wait "$hostpid" 2>/dev/null
  echo "ok: $name"
done

# ------------------------------------------------------------------ a switch toggled twice
open_window toggled-twice
xdotool key Right Right space   # from channel 1's step change to its switch, off or on
sleep 0.3
xdotool key space                    # and back
sleep 0.3
apply_and_wait
cmp -s "$sample" "$work/$name/station.fdz" || fail "$name: the file changed"
echo "ok: $name"

fdz=$(dirname "$host")/fdz

# Applies, and exports what was written to $work/NAME.csv.
apply_and_export() {
  apply_and_wait
  "$fdz" export "$work/$name/station.fdz" -o "$work/$name.csv" || fail "$name: cannot export"
}
# expect_row PATTERN WHY: the export has a row matching PATTERN, or the test fails saying WHY.
expect_row() {
  grep -q "$1" "$work/$name.csv" || fail "$name: $2: $(grep "$(cut -d, -f1-3 <<<"${1#^}" )" "$work/$name.csv")"
}

# ------------------------------------------------------------------ a number shown rounded
# Channel 1's step change typed as 3.5004 is shown as 3.500 at once; the editor opened again
# (F2) holds what was typed, so that committing it unchanged writes 3.5004, not the shown text.
open_window rounded
xdotool type --delay 50 "3.5004"
xdotool key Return                   # commits, and channel 2's step change is current
sleep 0.3
xdotool key Up F2
sleep 0.3
xdotool key Return
sleep 0.3
apply_and_export
expect_row '^AC,1,change,.*,1,1,3.5004,' "not what was typed"
expect_row '^AC,2,change,.*,1,1,2.887,' "channel 2 changed"
echo "ok: $name"

# ------------------------------------------------------------------ walking a comparison
# The other file differs in channel 1's step change (analog tab) and group 1's start setting
# (transformer tab). The window opens on the first; Alt+Down reaches the start setting on the
# other tab: what is typed there is what Apply writes.
mkdir -p "$work/other"
cp "$sample" "$work/other/other.fdz"
cp "${sample%.fdz}.scff" "$work/other/other.scff"
"$fdz" export "$work/other/other.fdz" -o "$work/other/table.csv" || fail "fdz export failed"
sed -i -e 's/^\(AC,1,change,[^,]*,[^,]*,1,1,\)[^,]*/\13.5/' -e 's/^\(TRM,1,start,[^,]*,[^,]*,1,1,\)[^,]*/\11.75/' \
  "$work/other/table.csv"
"$fdz" import "$work/other/other.fdz" "$work/other/table.csv" >/dev/null || fail "fdz import failed"
open_window walk
xdotool key alt+d m                  # 定值 → 与定值文件比较
sleep 1
xdotool type --delay 20 "$work/other/other.fdz"
xdotool key Return
sleep 1
xdotool key alt+Down                 # from channel 1's step change to group 1's start setting
sleep 0.5
xdotool type --delay 50 "2.25"
xdotool key Return
sleep 0.3
apply_and_export
expect_row '^TRM,1,start,.*,1,1,2.25,' "the walk did not reach the start setting"
expect_row '^AC,1,change,.*,1,1,2.887,' "channel 1 changed"
echo "ok: $name"
exit 0
