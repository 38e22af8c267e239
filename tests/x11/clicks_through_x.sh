#!/usr/bin/env bash
# A grid's cells clicked through a real X server (xdotool): a click makes a value cell current
# and opens no editor, a second click on it opens the editor, what is typed there and Return
# end the edit with it; a left click switches a switch on and a second one off again, neither
# opening an editor; a right click switches nothing; a double click opens the value cell's
# editor at once.
#
#   clicks_through_x.sh PROBE_PROGRAM
#
# The display is the first free one of $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45").
# Exit 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing or no display is free.
set -u
probe=$1
. "$(dirname "$0")/x_server.sh"
. "$(dirname "$0")/probe_window.sh"

open_probe "$probe"
wait_for '^cell 3 3 ' "$work/probe.out" || fail "the probe did not say where the cells are"
read -r _ _ _ vx vy < <(grep '^cell 2 2 ' "$work/probe.out")
read -r _ _ _ sx sy < <(grep '^cell 3 3 ' "$work/probe.out")

# click X Y BUTTON: one click on the window's point, apart from any click before it.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click "$3"
  sleep 0.7   # longer than a double click's interval
}

click "$vx" "$vy" 1
grep -q '^editor ' "$work/probe.out" && fail "the first click on a value cell opened its editor"
grep -q '^click 2 2$' "$work/probe.out" || fail "the click on the value cell was not reported"
click "$vx" "$vy" 1
wait_for '^editor 2 2$' "$work/probe.out" || fail "a second click on the current value cell did not open its editor"
xdotool key ctrl+a
xdotool type --delay 50 "2.5"
xdotool key Return
wait_for '^edited 2 2 2.5$' "$work/probe.out" || fail "Return did not end the edit with what was typed"

click "$sx" "$sy" 3
grep -q '^toggled ' "$work/probe.out" && fail "a right click switched the switch"
click "$sx" "$sy" 1
wait_for '^toggled 3 3 1$' "$work/probe.out" || fail "a left click did not switch the switch on"
click "$sx" "$sy" 1
wait_for '^toggled 3 3 0$' "$work/probe.out" || fail "a second left click did not switch it off again"
[ "$(grep -c '^editor ' "$work/probe.out")" = 1 ] || fail "a click on the switch opened an editor"

# The switch is current now: the double click's first click makes the value cell current, and
# the double click opens its editor.
xdotool mousemove --window "$window" "$vx" "$vy" click --repeat 2 --delay 80 1
editors() { grep -c '^editor 2 2$' "$work/probe.out"; }
for _ in $(seq 50); do [ "$(editors)" = 2 ] && break; sleep 0.1; done
[ "$(editors)" = 2 ] || fail "a double click did not open the value cell's editor"
echo "ok: clicks"
exit 0
