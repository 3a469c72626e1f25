#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs the whole suite there.
# Usage: scripts/sanitize.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
# Leaks are not checked: Qt's and fontconfig's caches live until exit.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
FONEL_TARGETS="fonel_core_tests fonel_app_tests" scripts/setup.sh build-asan \
  -DFONEL_SANITIZE=ON -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON -DFONEL_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
cd build-asan
ctest --output-on-failure -j "${FONEL_JOBS:-$(nproc)}" --timeout 600 "$@"
