#!/usr/bin/env bash
# Installs Fonel for the current user (default prefix ~/.local) or removes it.
# Usage: scripts/install.sh [--prefix DIR] [--build-dir DIR]      install
#        scripts/install.sh --remove [--prefix DIR]
# The program goes to <prefix>/bin, its note font and the list of installed
# files to <prefix>/share/fonel-data. The songs (~/.local/share/fonel, the
# store) are never written: installing and removing work whatever became of it.
# --build-dir installs what was built there (at least the targets fonel and
# fonel_icons) instead of building ./build first.
set -euo pipefail
prefix="$HOME/.local"
build=""
remove=0
while [ $# -gt 0 ]; do
  case "$1" in
    --remove) remove=1 ;;
    --prefix) prefix="$2"; shift ;;
    --build-dir) build="$2"; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
# Folders named relative to where the script was started.
prefix=$(realpath -m -- "$prefix")
[ -z "$build" ] || build=$(realpath -m -- "$build")
cd "$(dirname "$0")/.."
datadir="$prefix/share/fonel-data"
manifest="$datadir/install_manifest.txt"
# Installs before this layout kept the font and the list in share/fonel, which
# is also the default song store.
old_dir="$prefix/share/fonel"
old_manifest="$old_dir/install_manifest.txt"
old_font="$old_dir/fonts/Fonel.ttf"

# What an install puts in place, found also when no list of it is left.
known_files() {
  echo "$prefix/bin/fonel"
  echo "$prefix/share/applications/fonel.desktop"
  echo "$prefix/share/mime/packages/fonel.xml"
  for s in 16 22 24 32 48 64 128 256; do
    echo "$prefix/share/icons/hicolor/${s}x${s}/apps/fonel.png"
  done
  echo "$datadir/fonts/Fonel.ttf"
  echo "$old_font"
}
# Removes a file (or a link), never a folder.
remove_file() {
  if [ -L "$1" ] || [ -f "$1" ]; then rm -f -- "$1"; fi
}
# Removes the files a list names (one path a line), then the list.
remove_listed() {
  [ -f "$1" ] || return 0
  while IFS= read -r f; do
    [ -n "$f" ] && remove_file "$f"
  done <"$1"
  remove_file "$1"
}
# The old layout's font and list; its folder is the store and stays.
remove_old_layout() {
  remove_file "$old_font"
  remove_file "$old_manifest"
  rmdir -- "$old_dir/fonts" 2>/dev/null || true
}
refresh() {
  command -v update-mime-database >/dev/null && update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
  command -v update-desktop-database >/dev/null && update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
  command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true
}

if [ "$remove" = 1 ]; then
  found=0
  while IFS= read -r f; do
    if [ -e "$f" ] || [ -L "$f" ]; then found=1; fi
  done < <(known_files; echo "$manifest"; echo "$old_manifest")
  if [ "$found" = 0 ]; then
    echo "Fonel is not installed under $prefix" >&2
    exit 1
  fi
  remove_listed "$manifest"
  remove_listed "$old_manifest"
  while IFS= read -r f; do remove_file "$f"; done < <(known_files)
  remove_old_layout
  rmdir -- "$datadir/fonts" "$datadir" 2>/dev/null || true
  refresh
  echo "Fonel removed from $prefix (your songs in ${XDG_DATA_HOME:-$HOME/.local/share}/fonel stay)."
  exit 0
fi

if [ -z "$build" ]; then
  # What the install takes: the program (with its note font) and the icons;
  # not the tests and benchmarks.
  FONEL_TARGETS="fonel fonel_icons" scripts/setup.sh build
  build=build
fi
cmake --install "$build" --prefix "$prefix" --strip
mkdir -p "$datadir"
cp "$build/install_manifest.txt" "$manifest"
remove_old_layout
refresh
echo "Fonel installed under $prefix; start it from the desktop's menu or with $prefix/bin/fonel."
