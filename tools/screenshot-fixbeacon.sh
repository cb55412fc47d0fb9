#!/usr/bin/env bash
# Renders fixbeacon's main window, as it looks right after start-up, offscreen into
# docs/fixbeacon.png (fonts from Debian's fonts-dejavu-core).
#   tools/screenshot-fixbeacon.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/screenshot}
cmake -S "$root" -B "$build" -G Ninja -DSUITE_TESTS=OFF >/dev/null
cmake --build "$build" --target fixbeacon_screenshot >/dev/null
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$build/tracker/fixbeacon_screenshot" "$root/docs/fixbeacon.png"
echo "wrote $root/docs/fixbeacon.png"
