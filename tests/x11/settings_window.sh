# Sourced after x_server.sh by the tests that drive the settings window: gives
#   open_window NAME   opens the window of $host on a copy of $sample in $work/NAME, the
#                      host's output in $work/NAME.out, and brings it to the front; sets
#                      name, hostpid and window
open_window() {
  name=$1
  mkdir -p "$work/$name"
  cp "$sample" "$work/$name/station.fdz"
  cp "${sample%.fdz}.scff" "$work/$name/station.scff"
  "$host" --report-boxes "$work/$name/station.fdz" >"$work/$name.out" 2>"$work/$name.err" &
  hostpid=$!
  pids+=("$hostpid")
  window=$(find_window 20 '修改定值')
  [ -n "$window" ] || fail "$name: the settings window did not appear"
  xdotool windowactivate --sync "$window" || fail "$name: cannot activate the window"
  sleep 0.3
}
