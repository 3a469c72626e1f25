#!/usr/bin/env bash
# Fails when a file listed in scripts/format-files.txt differs from what
# clang-format makes of it; reports (without failing) how many other source
# files differ. Usage: scripts/format-check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format not installed; format check skipped"; exit 0; }
mapfile -t listed < <(grep -v '^#' scripts/format-files.txt | grep -v '^$')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i --style=file "${listed[@]}"
  exit 0
fi
bad=()
for f in "${listed[@]}"; do
  [ -f "$f" ] || continue
  clang-format --style=file "$f" | cmp -s "$f" - || bad+=("$f")
done
others=0
while IFS= read -r f; do
  printf '%s\n' "${listed[@]}" | grep -qxF "$f" && continue
  clang-format --style=file "$f" | cmp -s "$f" - || others=$((others + 1))
done < <(git ls-files 'core/*.cpp' 'core/*.h' 'app/*.cpp' 'app/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 2>/dev/null)
echo "format: ${#listed[@]} listed files checked; $others other files differ from .clang-format (report only)"
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (run scripts/format-check.sh --fix): ${bad[*]}" >&2
  exit 1
fi
