#!/usr/bin/env bash
# Installs the dependencies, builds the Linux deliverables (standalone, LV2, VST3) in
# Release and starts the standalone application.
#
#   ./scripts/run.sh [ARGS...]          build, then start the standalone (needs an X display)
#   ./scripts/run.sh --build-only       build only (no display needed)
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
fi

app=build/release/Vantrelle_Echo_artefacts/Release/Standalone/Vantrelle_Echo

# The standalone needs an X display; without one the framework crashes at start. Checked
# before the build, so a machine without a desktop learns it in a second, not after minutes.
# (xdpyinfo comes with setup.sh; before that, a set DISPLAY is taken at its word.)
display_reachable() {
    [ -n "${DISPLAY:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        xdpyinfo >/dev/null 2>&1
    fi
}

if [ "$build_only" = 0 ] && ! display_reachable; then
    echo "Vantrelle_Echo needs an X display, and none is reachable (DISPLAY='${DISPLAY:-}')." >&2
    echo "To build the standalone, LV2 and VST3 without starting anything (this also installs" >&2
    echo "xvfb-run, for a virtual display):" >&2
    echo "  ./scripts/run.sh --build-only" >&2
    echo "Then start the standalone on a desktop, or inside a virtual display:" >&2
    echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $app" >&2
    exit 1
fi

./scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELLE_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"

echo "Built:"
echo "  standalone  $app"
echo "  LV2         build/release/Vantrelle_Echo_artefacts/Release/LV2/Vantrelle_Echo.lv2"
echo "  VST3        build/release/Vantrelle_Echo_artefacts/Release/VST3/Vantrelle_Echo.vst3"

if [ "$build_only" = 1 ]; then
    exit 0
fi

# The display may have gone while building.
if ! display_reachable; then
    echo "The X display has gone (DISPLAY='${DISPLAY:-}'); the build is done. Start the" >&2
    echo "standalone on a desktop, or inside a virtual display:" >&2
    echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $app" >&2
    exit 1
fi
exec "$app" "$@"
