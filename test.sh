#!/usr/bin/env bash
# Installs what is needed, builds optimised with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The include graph held to the layers, and the house format on what this
# branch changes (against FORMAT_BASE, by default main).
python3 scripts/check-layers.py
./scripts/check-format.sh
# The browser tests' driver, pinned by its lockfile; it uses Debian's chromium.
(cd tests/Platform/Display/browser && npm ci --no-audit --no-fund)
BUILD_DIR=${BUILD_DIR:-build/asan}
# Parallel jobs of the builds and the tests (all cores unless JOBS says otherwise).
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOLVANE_SANITIZE=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600

# The session's and the log sink's threaded tests once more under ThreadSanitizer: a second,
# small build of just those targets. Line tables only, as in the first build:
# the reports keep their files and lines. Optimised for debugging (-Og): this
# build looks for races, the first one for what the optimiser brings out, and
# it compiles in about three fifths of the time -O1 takes.
TSAN_DIR=${TSAN_DIR:-build/tsan}
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOLVANE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -Og -Wno-tsan" "-DCMAKE_C_FLAGS=-fsanitize=thread -Og" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$TSAN_DIR" -j "$JOBS" --target test_colvane_remote_client test_colvane_loggerviewer colvane_simserver_tests \
  test_platform_signals
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "$TSAN_DIR/tests/Colvane/Remote/Client/test_colvane_remote_client"
# The signals: slots connected, disconnected and blocked on one thread while
# another emits.
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "$TSAN_DIR/tests/Platform/Signals/test_platform_signals"
# The log sink, fed from many threads while viewers attach and detach.
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "$TSAN_DIR/tests/Colvane/LoggerViewer/test_colvane_loggerviewer" --gtest_filter='LogSink.*'
# SimServer's market, book and strategy desk: its clock thread steps the walk,
# fills resting orders, works the strategies and sends the time while the
# sessions subscribe, trade, run strategies and pump.
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "$TSAN_DIR/tests/SimServer/colvane_simserver_tests" --gtest_filter='MarketTest.*:BookThreads.*:DeskThreads.*'
