#!/usr/bin/env bash
# Installs what is missing, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON -DKRV_BENCH=OFF
cmake --build build-asan -j "$jobs"

status=0
echo "== tests (RelWithDebInfo) =="
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 || status=1
echo "== tests (address and undefined-behaviour sanitizers) =="
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900 || status=1
exit $status
