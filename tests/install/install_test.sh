#!/usr/bin/env bash
# Installs the built tree as a user would and checks what a desktop sees: the
# entry (starting the program by its full path), the song-file type, the
# icons, no trace of the build folder; the installed program finding its note
# font and importing a song file given on its command line; and
# scripts/install.sh keeping out of the song store: install, delete the
# store, start, remove leaves nothing installed and nothing in the store, also
# for an install of the older layout that kept its font in the store.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
# Only the program this script started is stopped (never "kill 0": that is
# the whole process group, the test runner included).
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Wait (far longer than a loaded machine needs: only a program that never
# gets there fails) until a file exists or a line is written, or the program
# has ended.
wait_for_file() {
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -f "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$1" ]
}
wait_for_line() {  # text, file
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -qF "$1" "$2" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF "$1" "$2"
}
stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
song_file() {  # a downloaded song file named $2 at $1
  printf '[曲情報]\r\nName=%s\r\nMusic=C中ド \r\n' "$2" | iconv -f UTF-8 -t CP932 >"$1"
}
# Every entry under a folder with its size and time, for "nothing changed".
snapshot() {
  if [ -d "$1" ]; then (cd "$1" && find . -print0 | sort -z | xargs -0 -r stat -c '%n %s %Y' --); else echo absent; fi
}

# ---- The tree cmake --install makes, under a prefix with a blank in it.
prefix="$work/pre fix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

[ -x "$prefix/bin/fonel" ] || fail "no program in bin/"
font="$prefix/share/fonel-data/fonts/Fonel.ttf"
[ -f "$font" ] || fail "no note font in share/fonel-data/fonts"
[ ! -e "$prefix/share/fonel" ] || fail "the install wrote into share/fonel, the default song store"
for s in 16 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${s}x${s}/apps/fonel.png" ] || fail "no ${s}px icon"
done

desktop="$prefix/share/applications/fonel.desktop"
desktop-file-validate "$desktop" || fail "desktop entry rejected"
# The program by its full path, quoted for the blank, so no PATH is needed.
grep -qxF "Exec=\"$prefix/bin/fonel\" %f" "$desktop" || {
  grep '^Exec=' "$desktop" >&2
  fail "the entry does not start the installed program by its full path"
}
grep -q '^MimeType=application/x-fonel-song;' "$desktop" || fail "the entry names no song type"

mime="$prefix/share/mime/packages/fonel.xml"
xmllint --noout "$mime" || fail "file type is no well-formed XML"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "shared-mime-info rejects the file type"
grep -q '\*\.fnl' "$prefix/share/mime/globs2" || fail "*.fnl is not mapped to the type"

if grep -rlF "$build" "$prefix" >/dev/null; then
  grep -rlF "$build" "$prefix" >&2
  fail "the installed tree holds the build folder's path"
fi

# The installed program takes a song file into a fresh store, with its font.
store="$work/store"
mkdir -p "$store"
printf '[設定]\r\n初期設定=済\r\n' | iconv -f UTF-8 -t CP932 >"$store/Fonel.ini"
song_file "$prefix/song.fnl" installed
FONEL_HOME="$store" QT_QPA_PLATFORM=offscreen "$prefix/bin/fonel" "$prefix/song.fnl" >"$work/out.log" 2>&1 &
pid=$!
wait_for_file "$store/log/installed.ini" || { cat "$work/out.log" >&2; fail "the song file was not imported"; }
stop_program
grep -qxF "note font: $font" "$work/out.log" || { cat "$work/out.log" >&2; fail "the note font was not loaded from $font"; }

# Without its font the program says which file it misses.
rm "$font"
FONEL_HOME="$store" QT_QPA_PLATFORM=offscreen "$prefix/bin/fonel" "$prefix/song.fnl" >"$work/out.log" 2>&1 &
pid=$!
wait_for_line 'note font' "$work/out.log" || true
stop_program
grep -qxF "note font not found: $font" "$work/out.log" || { cat "$work/out.log" >&2; fail "a missing font is not named"; }
echo "install tree: passed"

# ---- scripts/install.sh as a user runs it: a fresh HOME, the default prefix,
# the default song store ~/.local/share/fonel.
home="$work/home"
mkdir -p "$home"
run() { env -u XDG_DATA_HOME -u FONEL_HOME HOME="$home" "$@"; }
local_="$home/.local"
store="$local_/share/fonel"
# Every file that an install leaves: all but the store and the desktop's caches.
installed_files() {
  [ -d "$local_" ] || return 0
  (cd "$local_" && find . -path ./share/fonel -prune -o \( -type f -o -type l \) -print) | sort |
    while IFS= read -r f; do
      case "$f" in
        ./share/mime/packages/*) echo "$f" ;;
        ./share/mime/* | ./share/applications/mimeinfo.cache | ./share/icons/hicolor/icon-theme.cache) ;;
        *) echo "$f" ;;
      esac
    done
}
expect_nothing_installed() {
  local left
  left=$(installed_files)
  [ -z "$left" ] || { echo "$left" >&2; fail "$1: files are left installed"; }
  if [ -f "$local_/share/mime/globs2" ] && grep -q '\*\.fnl' "$local_/share/mime/globs2"; then
    fail "$1: the desktop still maps *.fnl to Fonel"
  fi
}
# A user's store with a song in it.
make_store() {
  mkdir -p "$store/log"
  printf '[設定]\r\n初期設定=済\r\n' | iconv -f UTF-8 -t CP932 >"$store/Fonel.ini"
  song_file "$store/log/mine.ini" mine
}
# What the install script before this layout made: the tree cmake installs,
# with the font and the list of files in share/fonel, the store's folder.
old_install() {
  run cmake --install "$build" --prefix "$local_" --strip >/dev/null
  mkdir -p "$store/fonts"
  mv "$local_/share/fonel-data/fonts/Fonel.ttf" "$store/fonts/Fonel.ttf"
  rmdir "$local_/share/fonel-data/fonts" "$local_/share/fonel-data"
  sed "s|^$local_/share/fonel-data/fonts/|$local_/share/fonel/fonts/|" "$build/install_manifest.txt" \
    >"$store/install_manifest.txt"
}

make_store
before=$(snapshot "$store")
run "$src/scripts/install.sh" --build-dir "$build" >/dev/null || fail "install.sh failed"
[ "$(snapshot "$store")" = "$before" ] || fail "install.sh changed the song store"
[ -f "$local_/share/fonel-data/fonts/Fonel.ttf" ] || fail "install.sh put no font in share/fonel-data"
[ -f "$local_/share/fonel-data/install_manifest.txt" ] || fail "install.sh kept no list of the installed files"

# The user deletes the store to start over: the program still has its font
# (it then waits in the first-run wizard).
rm -rf "$store"
env -u XDG_DATA_HOME -u FONEL_HOME HOME="$home" QT_QPA_PLATFORM=offscreen "$local_/bin/fonel" \
  >"$work/out.log" 2>&1 &
pid=$!
wait_for_line 'note font' "$work/out.log" || { cat "$work/out.log" >&2; fail "the program did not start on a deleted store"; }
stop_program
grep -qxF "note font: $local_/share/fonel-data/fonts/Fonel.ttf" "$work/out.log" ||
  { cat "$work/out.log" >&2; fail "the program lost its font with the store"; }

before=$(snapshot "$store")
run "$src/scripts/install.sh" --remove >/dev/null || fail "remove failed after the store was made anew"
[ "$(snapshot "$store")" = "$before" ] || fail "remove changed the song store"
expect_nothing_installed "remove"
[ ! -e "$local_/share/fonel-data" ] || fail "remove left share/fonel-data"
if run "$src/scripts/install.sh" --remove >/dev/null 2>&1; then fail "a second remove found something installed"; fi

# The same with the store gone: remove finds the install all the same.
run "$src/scripts/install.sh" --build-dir "$build" >/dev/null || fail "install.sh failed"
rm -rf "$store"
run "$src/scripts/install.sh" --remove >/dev/null || fail "remove failed with the store gone"
[ ! -e "$store" ] || fail "remove wrote into the song store"
expect_nothing_installed "remove without a store"

# An install of the older layout: remove takes its font and list out of the
# store and leaves the songs.
make_store
old_install
run "$src/scripts/install.sh" --remove >/dev/null || fail "remove did not find the older install"
expect_nothing_installed "remove of the older install"
[ ! -e "$store/fonts" ] && [ ! -e "$store/install_manifest.txt" ] || fail "the older install's font or list stayed in the store"
[ -f "$store/log/mine.ini" ] || fail "removing the older install lost a song"

# The older layout after its store (with its list) was deleted.
old_install
rm -rf "$store"
run "$src/scripts/install.sh" --remove >/dev/null || fail "remove did not find the older install without its list"
expect_nothing_installed "remove of the older install without its list"

# Installing over the older layout moves its font and list out of the store.
make_store
old_install
run "$src/scripts/install.sh" --build-dir "$build" >/dev/null || fail "install.sh failed over the older install"
[ ! -e "$store/fonts" ] && [ ! -e "$store/install_manifest.txt" ] || fail "a reinstall left the font or list in the store"
[ -f "$local_/share/fonel-data/fonts/Fonel.ttf" ] || fail "a reinstall put no font in share/fonel-data"
[ -f "$store/log/mine.ini" ] || fail "a reinstall lost a song"
run "$src/scripts/install.sh" --remove >/dev/null || fail "remove failed after a reinstall"
expect_nothing_installed "remove after a reinstall"
echo "install script: passed"
