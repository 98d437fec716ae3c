#!/usr/bin/env bash
# Installs what is needed, builds the release program and runs it. Until the
# main window exists, a run starts everything, logs "System started" and
# stops cleanly (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLVANE_TESTS=OFF -DCOLVANE_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target colvane
exec "$BUILD_DIR/Colvane/colvane" "$@"
