#!/usr/bin/env bash
# Installs Fonel for the current user (default prefix ~/.local) or removes it.
# Usage: scripts/install.sh [--prefix DIR]      install
#        scripts/install.sh --remove [--prefix DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$HOME/.local"
remove=0
while [ $# -gt 0 ]; do
  case "$1" in
    --remove) remove=1 ;;
    --prefix) prefix="$2"; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
manifest="$prefix/share/fonel/install_manifest.txt"
refresh() {
  command -v update-mime-database >/dev/null && update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
  command -v update-desktop-database >/dev/null && update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
  command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true
}
if [ "$remove" = 1 ]; then
  [ -f "$manifest" ] || { echo "Fonel is not installed under $prefix" >&2; exit 1; }
  xargs -d '\n' rm -f < "$manifest"
  rm -f "$manifest"
  rmdir "$prefix/share/fonel/fonts" "$prefix/share/fonel" 2>/dev/null || true
  refresh
  echo "Fonel removed from $prefix (your songs in ~/.local/share/fonel stay)."
  exit 0
fi
scripts/setup.sh build
cmake --install build --prefix "$prefix" --strip
mkdir -p "$(dirname "$manifest")"
cp build/install_manifest.txt "$manifest"
refresh
echo "Fonel installed under $prefix; start it from the desktop's menu or with $prefix/bin/fonel."
