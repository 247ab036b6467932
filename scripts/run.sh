#!/usr/bin/env bash
# Sets up, builds and starts Tracelog in a window with the simulated meter on COM1.
# It works in run/ (ignored by git), where its settings and measurement files are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
mkdir -p run
cd run
exec ../build/release/tracelog --com1 sim "$@"
