#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks what a desktop
# sees: the entry, the song-file type, the icons, no trace of the build folder,
# and the installed program importing a song file given on its command line.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
# Only the program this script started is stopped (never "kill 0": that is
# the whole process group, the test runner included).
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

[ -x "$prefix/bin/fonel" ] || fail "no program in bin/"
[ -f "$prefix/share/fonel/fonts/Fonel.ttf" ] || fail "no note font"
for s in 16 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${s}x${s}/apps/fonel.png" ] || fail "no ${s}px icon"
done

desktop="$prefix/share/applications/fonel.desktop"
desktop-file-validate "$desktop" || fail "desktop entry rejected"
grep -qx 'Exec=fonel %f' "$desktop" || fail "the entry does not open a file with fonel"
grep -q '^MimeType=application/x-fonel-song;' "$desktop" || fail "the entry names no song type"

mime="$prefix/share/mime/packages/fonel.xml"
xmllint --noout "$mime" || fail "file type is no well-formed XML"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "shared-mime-info rejects the file type"
grep -q '\*\.fnl' "$prefix/share/mime/globs2" || fail "*.fnl is not mapped to the type"

if grep -rlF "$build" "$prefix" >/dev/null; then
  grep -rlF "$build" "$prefix" >&2
  fail "the installed tree holds the build folder's path"
fi

# The installed program takes a song file into a fresh store.
store="$work/store"
mkdir -p "$store"
printf '[設定]\r\n初期設定=済\r\n' | iconv -f UTF-8 -t CP932 > "$store/Fonel.ini"
printf '[曲情報]\r\nName=installed\r\nMusic=C中ド \r\n' | iconv -f UTF-8 -t CP932 > "$prefix/song.fnl"
FONEL_HOME="$store" QT_QPA_PLATFORM=offscreen "$prefix/bin/fonel" "$prefix/song.fnl" \
  >"$work/out.log" 2>&1 &
pid=$!
# Far longer than a loaded machine needs: only a program that never gets
# there fails.
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
  [ -f "$store/log/installed.ini" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -f "$store/log/installed.ini" ] || { cat "$work/out.log" >&2; fail "the song file was not imported"; }
echo "install tree: passed"
