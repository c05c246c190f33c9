#!/usr/bin/env bash
# Installs what Morvane needs (only what is missing), configures and builds it into build/.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev libqt6opengl6-dev qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins libqt6svg6
    libgl1-mesa-dri libgl-dev libegl-dev
    libespeak-ng-dev espeak-ng-data espeak-ng libsamplerate0-dev zlib1g-dev libmeshoptimizer-dev
    fonts-crosextra-carlito fonts-liberation2
    libgtest-dev libgmock-dev xvfb xauth pulseaudio pulseaudio-utils sox
    libbenchmark-dev libassimp-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=()
    if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
    "${SUDO[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Configure every time: it is cheap on a complete tree, and a configure that failed earlier (a package
# missing then, installed since) leaves a cache behind but no build.ninja.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
cmake --build build -j"$(nproc)"
