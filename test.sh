#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target. FONEL_QUICK=1 runs only the first build's suite.
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
JOBS="${FONEL_JOBS:-$(nproc)}"

scripts/setup.sh build -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 300)
[ "${FONEL_QUICK:-0}" = 1 ] && exit 0

scripts/sanitize.sh
scripts/fuzz.sh
