#!/usr/bin/env bash
# A grid's column borders dragged through a real X server (xdotool): the fixed row's header
# resizes the column by the distance dragged, never below its minimum of 4 pixels, the fixed
# column's border in the corner too, and no drag is taken for a click.
#
#   header_resize_through_x.sh PROBE_PROGRAM
#
# The display is the first free one of $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45").
# Exit 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing or no display is free.
set -u
probe=$1
. "$(dirname "$0")/x_server.sh"
. "$(dirname "$0")/probe_window.sh"

open_probe "$probe"
wait_for '^border 0 ' "$work/probe.out" || fail "the probe did not say where the borders are"

# Drags from (x, y) of the window by dx pixels with the left button, in steps as a hand does.
drag() {
  x=$1 y=$2 dx=$3
  xdotool mousemove --window "$window" "$x" "$y"
  sleep 0.1
  xdotool mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((x + dx * step / 4)) "$y"
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.2
}

read -r _ _ x2 y2 < <(grep '^border 2 ' "$work/probe.out")
read -r _ _ x0 y0 < <(grep '^border 0 ' "$work/probe.out")

drag "$x2" "$y2" 25
wait_for '^width 2 85$' "$work/probe.out" || fail "dragging column 2's border 25 px right did not make it 85 px wide"
drag $((x2 + 25)) "$y2" -100
wait_for '^width 2 4$' "$work/probe.out" || fail "column 2 dragged narrower went below 4 px or did not follow"
drag "$x0" "$y0" 30
wait_for '^width 0 90$' "$work/probe.out" || fail "the fixed column's border in the corner did not resize it"
grep -q '^click ' "$work/probe.out" && fail "a border drag was taken for a click"

# Off the borders a press is a click on the header cell.
xdotool mousemove --window "$window" $((x2 - 40)) "$y2" click 1
wait_for '^click 0 ' "$work/probe.out" || fail "a click on a header cell was not reported"
echo "ok: header resize"
exit 0
