#!/usr/bin/env bash
# Installs what is missing, builds (plain; with AddressSanitizer and
# UndefinedBehaviorSanitizer; the fuzz targets under libFuzzer when clang is there), and runs
# every test in each build.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_FUZZ_SECONDS=3
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON -DKRV_BENCH=OFF \
    -DKRV_FUZZ_SECONDS=5
cmake --build build-asan -j "$jobs"
# The fuzz targets under libFuzzer, when clang is there.
fuzz=0
if command -v clang++ >/dev/null 2>&1; then
    fuzz=1
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKRV_FUZZ=ON -DKRV_FUZZ_SECONDS=45
    cmake --build build-fuzz -j "$jobs"
fi

status=0
echo "== tests (RelWithDebInfo) =="
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 || status=1
echo "== tests (address and undefined-behaviour sanitizers) =="
ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900 || status=1
if [ $fuzz -eq 1 ]; then
    echo "== fuzz targets (libFuzzer) =="
    ctest --test-dir build-fuzz -j "$jobs" --output-on-failure --timeout 300 || status=1
fi
exit $status
