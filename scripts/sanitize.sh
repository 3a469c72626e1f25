#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs the whole suite there; then builds the tests of the
# core's threads (the song folder's listing, the key texts of a save, the
# sequencer and the playback on it, a mail receive run) with ThreadSanitizer
# in build-tsan and runs them. Both run; the script fails when either failed.
# Usage: scripts/sanitize.sh [ctest options for the first suite...]
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
# Leaks are not checked: Qt's and fontconfig's caches live until exit.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# A race or a lock-order inversion fails its test.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
JOBS="${FONEL_JOBS:-$(nproc)}"

asan() {
  FONEL_TARGETS="fonel_core_tests fonel_app_tests" scripts/setup.sh build-asan \
    -DFONEL_SANITIZE=ON -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON -DFONEL_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" &&
    (cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 600 "$@")
}

tsan() {
  # ThreadSanitizer needs the lower address-space randomization of older
  # kernels; turned off for its run where the system allows.
  local plain=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then plain=(setarch "$(uname -m)" -R); fi
  FONEL_TARGETS="fonel_core_tests" scripts/setup.sh build-tsan \
    -DFONEL_TSAN=ON -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON -DFONEL_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" &&
    (cd build-tsan && "${plain[@]}" ctest --output-on-failure -j "$JOBS" --timeout 600)
}

failed=0
echo "== AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
asan "$@" || failed=1
echo "== ThreadSanitizer (build-tsan)"
tsan || failed=1
exit "$failed"
