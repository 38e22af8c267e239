#!/usr/bin/env bash
# Sets up, builds, and opens the settings window on the bundled sample station. Without a
# display it runs the window under Xvfb and saves a screenshot of every tab instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
mkdir -p "$root/build"
echo "Building into $build ..."
"$root/scripts/build.sh" "$build" -DQB3FDZ_BUILD_TESTS=OFF -DQB3FDZ_BUILD_BENCH=OFF >"$build.build.log" 2>&1 || {
  tail -n 40 "$build.build.log"; exit 1; }
sample="$build/sample/station.fdz"
"$build/bin/fdz" check "$sample"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The host prints the close notification (message, wParam, host text) when the window closes.
  exec "$build/bin/qb3fdz-host" --host-text "sample" "$sample"
fi

shots="$build/screenshots"
mkdir -p "$shots"
echo "No display: running the settings window under Xvfb and saving its tabs as pictures."
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/qb3fdz-host" --host-text "sample" --screenshot "$shots" "$sample"
echo "Screenshots of the settings window: $shots/"
ls -1 "$shots"
