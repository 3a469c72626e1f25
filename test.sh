#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite (warnings as errors, checked
# standard library), the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), a short run of each fuzz target
# (build-fuzz) and the format check of the listed files.
#   FONEL_QUICK=1     only the first build and its suite
#   FONEL_JOBS=N      build and test jobs (default: all cores)
#   FONEL_FUZZ_SECONDS=N  seconds per fuzz target (default 15)
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
JOBS="${FONEL_JOBS:-$(nproc)}"

scripts/setup.sh build -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 300)
[ "${FONEL_QUICK:-0}" = 1 ] && exit 0

scripts/sanitize.sh
scripts/fuzz.sh
scripts/format-check.sh
