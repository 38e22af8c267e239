#!/usr/bin/env bash
# The settings window's editing under a real X server, keys typed through the server
# (xdotool): a threshold typed as "3,5" or "2.5V" into channel 1's step change is refused when
# applying, with a message naming the text, and nothing is written; a switch toggled twice
# applies to the very same bytes.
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

# ------------------------------------------------------------------ a text that is no number
for text in '3,5' '2.5V'; do
  open_window "refused-$text"
  xdotool key Down            # channel 1's step change, the first value cell of the analog page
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
xdotool key Down Right Right space   # channel 1's step-change switch, off or on
sleep 0.3
xdotool key space                    # and back
sleep 0.3
xdotool key ctrl+shift+F5
wait_for 'text="您确认使当前设置的定值生效吗？"' "$work/$name.out" || fail "$name: not the apply question"
xdotool key Return
wait_for 'wParam=1' "$work/$name.out" || fail "$name: Enter did not apply"
for _ in $(seq 100); do kill -0 "$hostpid" 2>/dev/null || break; sleep 0.1; done
cmp -s "$sample" "$work/$name/station.fdz" || fail "$name: the file changed"
echo "ok: $name"
exit 0
