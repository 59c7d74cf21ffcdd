#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korvelane.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target korvelane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display to show Korvelane on (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
    exit 1
fi
exec ./build/korvelane "$@"
