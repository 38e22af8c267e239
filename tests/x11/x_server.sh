# Sourced by the tests that run under a real X server: starts Xvfb on the first free display of
# $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45") with openbox, and gives
#   work                  a folder of the run, removed at the end
#   pids                  processes stopped at the end (append to it)
#   fail MESSAGE          prints the message and the run's logs, exits 1
#   wait_for PATTERN FILE waits up to 15 s for a line of FILE matching PATTERN
# Exits 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing or no display is free within
# a minute.
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }

# find_window SECONDS NAME: the first window whose name matches NAME, within SECONDS. A search
# that meets a window destroyed while it walks the tree (a menu closing) fails with BadWindow:
# it is tried again, as --sync would wait.
find_window() {
  local found
  for _ in $(seq $(($1 * 10))); do
    found=$(xdotool search --name "$2" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_for() {
  for _ in $(seq 150); do grep -q -- "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

display=
# The display is ours only when the server holding its lock file is the one started here: two
# runs that start at once may both find a display free, and then one server answers both.
holds_display() { [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$2" ]; }
# Every display may be taken by the other X tests of the run: they are waited for, up to a minute.
for _ in $(seq 60); do
  for n in ${QB3FDZ_TEST_DISPLAYS:-41 42 43 44 45}; do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb-$n.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
      kill -0 "$xvfb" 2>/dev/null || break
      holds_display "$n" "$xvfb" && DISPLAY=":$n" xprop -root >/dev/null 2>&1 && break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && holds_display "$n" "$xvfb" && DISPLAY=":$n" xprop -root >/dev/null 2>&1; then
      display=":$n"
      pids+=("$xvfb")
      break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  [ -n "$display" ] && break
  sleep 1
done
[ -n "$display" ] || { echo "skipped: no free display"; exit 77; }
export DISPLAY=$display
# A home of the run's own: what the window remembers, the fallback history, geometry.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
export QT_QPA_PLATFORM=xcb             # the test command draws offscreen; these tests need X
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5
