#!/usr/bin/env bash
# Sets up, builds and runs every test: the floors' includes checked first, the fuzz targets
# briefly (clang), the whole suite in a release build with g++ and again with clang, then under
# AddressSanitizer + UndefinedBehaviorSanitizer. Every build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/setup.sh
scripts/check_floors.sh

cmake --preset fuzz -DTRACELOG_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
scripts/fuzz.sh "${TRACELOG_FUZZ_SECONDS:-15}"

cmake --preset release -DTRACELOG_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset clang -DTRACELOG_WERROR=ON >/dev/null
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

cmake --preset asan -DTRACELOG_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
