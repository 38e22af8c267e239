# Sourced after x_server.sh by the tests that drive the settings window: gives
#   show_window FILE LABEL  opens the window of $host on FILE, the host's output in
#                           $work/LABEL.out, and brings it to the front; sets hostpid and window
#   open_window NAME        show_window on a copy of $sample in $work/NAME; sets name too
show_window() {
  local file=$1 label=$2
  "$host" --report-boxes "$file" >"$work/$label.out" 2>"$work/$label.err" &
  hostpid=$!
  pids+=("$hostpid")
  window=$(find_window 20 '修改定值')
  [ -n "$window" ] || fail "$label: the settings window did not appear"
  xdotool windowactivate --sync "$window" || fail "$label: cannot activate the window"
  sleep 0.3
}

open_window() {
  name=$1
  mkdir -p "$work/$name"
  cp "$sample" "$work/$name/station.fdz"
  cp "${sample%.fdz}.scff" "$work/$name/station.scff"
  show_window "$work/$name/station.fdz" "$name"
}
