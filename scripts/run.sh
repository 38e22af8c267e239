#!/usr/bin/env bash
# Sets up, builds, and runs the main job on the bundled sample station.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$build" >/dev/null
"$build/bin/fdz" info "$build/sample/station.scff"
