#!/usr/bin/env bash
# Fails when a C++ source file of the project differs from what clang-format
# makes of it. Usage: scripts/format-check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format not installed; format check skipped"; exit 0; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --style=file "$f" | cmp -s "$f" - || bad+=("$f")
done
echo "format: ${#files[@]} files checked"
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (run scripts/format-check.sh --fix): ${bad[*]}" >&2
  exit 1
fi
