#!/usr/bin/env bash
# Installs the dependencies, builds the Linux deliverables (standalone, LV2, VST3) in
# Release and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELLE_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"

app=build/release/Vantrelle_Echo_artefacts/Release/Standalone/Vantrelle_Echo
echo "Built:"
echo "  standalone  $app"
echo "  LV2         build/release/Vantrelle_Echo_artefacts/Release/LV2/Vantrelle_Echo.lv2"
echo "  VST3        build/release/Vantrelle_Echo_artefacts/Release/VST3/Vantrelle_Echo.vst3"

# The standalone needs an X display; without one the framework crashes at start.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "Vantrelle_Echo needs an X display, and none is reachable (DISPLAY='${DISPLAY:-}')." >&2
    echo "Run it on a desktop, or inside a virtual display:" >&2
    echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $app" >&2
    exit 1
fi
exec "$app" "$@"
