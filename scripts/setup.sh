#!/usr/bin/env bash
# Installs everything the project needs from Debian's packages. Safe to run again:
# it installs only what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    clang-19 libclang-rt-19-dev clang-format-14
    juce-modules-source juce-tools
    libgtest-dev libbenchmark-dev
    liblilv-dev lv2-dev lilv-utils sordi
    xvfb xauth x11-utils imagemagick
    # The desktop's file dialog, which the framework's file chooser runs where it is
    # installed (as on most desktops): the standalone tests quit with it open.
    zenity
    fonts-quicksand fonts-liberation2 fonts-dejavu-core
    fonts-lato fonts-league-spartan fonts-cabin
    # Benchmarks only: Calf's LV2 plug-ins are the peers bench/vantrelle_peer_bench times
    # the bundle against (its smoke test skips without them); valgrind counts instructions
    # (bench/instructions.sh); python3 makes and compares the noise of compare-renders.sh;
    # jalv on a dummy JACK server is the real host bench/jalv-idle.sh measures.
    calf-plugins valgrind python3 jalv jackd2
    # The Windows builds: MinGW-w64 (posix threads), its zlib, wine to run them, and
    # the tools the standalone check uses under Xvfb.
    mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xdotool curl
    # Ardour 7 (its Lua session tool and VST3 scanner) for the test of the values a real
    # host holds for the LV2 and VST3 (tests/hosts/ardour_values_test.sh).
    ardour
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
# Through env: sudo resets the environment, and jackd2 asks a debconf question otherwise.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
