#!/usr/bin/env bash
# The settings window under a real X server with its standard keymap, keys pressed through the
# server (xdotool): Ctrl+Alt+F5 never arrives (the keymap switches consoles on it), Ctrl+Shift+F5
# asks the question with Chinese buttons and a blank caption, Enter applies, and the file is
# byte-identical afterwards; an edit taken back with Ctrl+Z applies to the same bytes too.
#
#   keys_through_x.sh HOST_PROGRAM SAMPLE.fdz
#
# The display is the first free one of $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45").
# Exit 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing or no display is free.
set -u
host=$1
sample=$2
. "$(dirname "$0")/x_server.sh"
. "$(dirname "$0")/settings_window.sh"

# Ctrl+Shift+F5, the question in Chinese with a blank caption, Enter; then the file compared
# with the sample: "same" (default) or "changed".
apply_and_compare() {
  expect=${1:-same}
  xdotool key ctrl+shift+F5
  wait_for '^box ' "$work/$name.out" || fail "$name: Ctrl+Shift+F5 asked nothing"
  grep -q 'text="您确认使当前设置的定值生效吗？"' "$work/$name.out" || fail "$name: not the apply question"
  grep -q 'buttons="[^"]*是[^"]*|[^"]*否' "$work/$name.out" || fail "$name: the buttons are not 是/否"
  caption=$(xprop -id "$(xdotool getactivewindow)" _NET_WM_NAME)
  case $caption in *qb3fdz*) fail "$name: the box's caption shows the program: $caption" ;; esac
  xdotool key Return
  wait_for 'wParam=1' "$work/$name.out" || fail "$name: Enter did not apply"
  for _ in $(seq 100); do kill -0 "$hostpid" 2>/dev/null || break; sleep 0.1; done
  if cmp -s "$sample" "$work/$name/station.fdz"; then result=same; else result=changed; fi
  [ "$result" = "$expect" ] || fail "$name: the file is $result, expected $expect"
  echo "ok: $name"
}

# ------------------------------------------------------------------ no edits
open_window noedit
xdotool key ctrl+alt+F5
sleep 1
grep -q '^box ' "$work/noedit.out" && fail "noedit: Ctrl+Alt+F5 reached the window"
apply_and_compare

# ------------------------------------------------------------------ an edit, kept and taken back
open_window edit
xdotool key Down 7 Return   # the first value cell of the analog page becomes 7
sleep 0.3
apply_and_compare changed

open_window undo
xdotool key Down 7 Return   # the first value cell of the analog page becomes 7
sleep 0.3
xdotool key ctrl+z
sleep 0.3
apply_and_compare
exit 0
