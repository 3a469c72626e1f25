#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each from its corpus.
# Usage: scripts/fuzz.sh [seconds per target] [target name...]
#   FONEL_FUZZ_SECONDS (default 15) when no seconds are given. New inputs go
#   to build-fuzz/found/<name>/; a crash leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-${FONEL_FUZZ_SECONDS:-15}}"
shift || true

CXX=clang++ FONEL_TARGETS="" scripts/setup.sh build-fuzz \
  -DCMAKE_CXX_COMPILER=clang++ -DFONEL_FUZZ=ON -DFONEL_SANITIZE=ON -DFONEL_WERROR=ON

export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do n="$(basename "$f" .cpp)"; targets+=("${n#fuzz_}"); done
fi
mkdir -p build-fuzz/artifacts
failed=()
for name in "${targets[@]}"; do
  corpus="tests/fuzz/corpus/$name"
  found="build-fuzz/found/$name"
  mkdir -p "$corpus" "$found"
  echo "fuzz_$name: ${SECONDS_EACH}s"
  if ! "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="build-fuzz/artifacts/${name}-" \
      "$found" "$corpus" > "build-fuzz/fuzz_$name.log" 2>&1; then
    tail -40 "build-fuzz/fuzz_$name.log"
    failed+=("$name")
  else
    # "Done N runs in S second(s)": a target that manages only a few runs
    # in its time tests little.
    grep -E "^Done [0-9]+ runs" "build-fuzz/fuzz_$name.log" || tail -1 "build-fuzz/fuzz_$name.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
