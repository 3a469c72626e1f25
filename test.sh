#!/usr/bin/env bash
# Sets up, builds and runs every test, one stage after the other:
#   suite            the build (warnings as errors, checked standard library)
#                    and its ctest suite
#   sanitizer suite  the suite again under AddressSanitizer and
#                    UndefinedBehaviorSanitizer (build-asan), and the tests
#                    of the core's threads under ThreadSanitizer (build-tsan)
#   fuzz             a short run of each fuzz target (build-fuzz)
#   format           the format check of every C++ file
#   clean checkout   nothing left in the checkout that git does not ignore
# A failing stage does not stop the later ones; the summary at the end has
# one line per stage with its result and time, and the script fails when
# any stage failed.
#   FONEL_QUICK=1     only the suite (and the checkout check)
#   FONEL_JOBS=N      build and test jobs (default: all cores)
#   FONEL_FUZZ_SECONDS=N  seconds per fuzz target (default 15)
set -uo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
JOBS="${FONEL_JOBS:-$(nproc)}"

summary=()
failed=0
stage() {
  local name="$1"
  shift
  echo "==== $name"
  local start=$SECONDS result=passed
  if ! "$@"; then
    result=FAILED
    failed=1
  fi
  local took=$((SECONDS - start))
  summary+=("$(printf '%-16s %-7s %3dm%02ds' "$name" "$result" $((took / 60)) $((took % 60)))")
}

suite() {
  scripts/setup.sh build -DFONEL_WERROR=ON -DFONEL_ASSERTIONS=ON &&
    (cd build && ctest --output-on-failure -j "$JOBS" --timeout 300)
}

# The suite writes only into temporary folders: after it the checkout is as
# git left it (build folders are ignored).
clean_checkout() {
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: nothing to check"
    return 0
  fi
  local left
  left="$(git status --porcelain --untracked-files=all)"
  [ -z "$left" ] && return 0
  echo "the checkout is not clean (a test wrote here, or changes are not committed):"
  echo "$left"
  return 1
}

stage "suite" suite
if [ "${FONEL_QUICK:-0}" != 1 ]; then
  stage "sanitizer suite" scripts/sanitize.sh
  stage "fuzz" scripts/fuzz.sh
  stage "format" scripts/format-check.sh
fi
stage "clean checkout" clean_checkout

echo "==== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
