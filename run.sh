#!/usr/bin/env bash
# Installs what is needed, builds the release program and SimServer, starts
# SimServer in demo mode (throw-away certificates in the data folder, a free
# loopback port, the server list where Colvane looks for it) and then Colvane.
# SimServer stops when Colvane ends. See README.md.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLVANE_TESTS=OFF -DCOLVANE_BENCH=OFF
# JOBS limits the parallel compile jobs (default: every processor).
JOBS=${JOBS:-$(nproc)}
cmake --build "$BUILD_DIR" -j "$JOBS" --target colvane simserver

# The data folder: --datapath DIR when given, else the program's default.
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/ORVE/Colvane"
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --datapath) DATA="${args[i + 1]:-$DATA}" ;;
    --datapath=*) DATA="${args[i]#--datapath=}" ;;
  esac
done
mkdir -p "$DATA"

"$BUILD_DIR/SimServer/simserver" --demo "$DATA" &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true' EXIT
# Give the demo server a moment to make its certificates and open its ports.
for _ in $(seq 1 50); do
  [ -f "$DATA/demo/trader.pem" ] && break
  sleep 0.1
done
"$BUILD_DIR/Colvane/colvane" "$@"
