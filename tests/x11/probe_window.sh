# Sourced after x_server.sh by the tests that drive the grid probe: gives
#   open_probe PROGRAM   starts the probe, its output in $work/probe.out, and brings its window
#                        to the front; sets window
open_probe() {
  "$1" >"$work/probe.out" 2>"$work/probe.err" &
  pids+=($!)
  window=$(find_window 20 'qb3fdz header probe')
  [ -n "$window" ] || fail "the probe's window did not appear"
  xdotool windowactivate --sync "$window" || fail "cannot activate the probe's window"
}
