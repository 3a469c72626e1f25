#!/usr/bin/env bash
# The parts of the main window talk through narrow interfaces: no file of a
# part includes the frame's header (shell/frmFonel.h) or another part's
# header. A part's peers interface, in its own header, says what it needs;
# the frame (app/shell/frmFonel_parts.cpp) wires it.
# Usage: part_includes_test.sh SOURCE_DIR
set -euo pipefail
cd "$1/app"

# The part a file of app/ belongs to, or nothing when it is shared.
part_of() {
  case "$1" in
    melody/*) echo "note entry" ;;
    keyentry/* | keyread/*) echo "key-text view" ;;
    songstore/MusicBoxPanel.* | songstore/OutsideSongs.* | songstore/dlgM.* | songstore/dlgMName.*)
      echo "music box" ;;
    songstore/PlaybackPart.* | songstore/dlgMidiPlay.*) echo "playback" ;;
    *) echo "" ;;
  esac
}

bad=0
checked=0
for f in melody/* keyentry/* keyread/* songstore/*; do
  [ -f "$f" ] || continue
  own=$(part_of "$f")
  checked=$((checked + 1))
  while IFS= read -r inc; do
    if [ "$inc" = "shell/frmFonel.h" ]; then
      echo "FAIL: $f includes the frame's header $inc" >&2
      bad=1
      continue
    fi
    # Only headers of app/ belong to a part (core/ has folders of the same names).
    [ -f "$inc" ] || continue
    other=$(part_of "$inc")
    if [ -n "$other" ] && [ "$other" != "$own" ]; then
      echo "FAIL: $f ($own) includes $inc of the $other" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
done
[ "$checked" -gt 0 ] || { echo "FAIL: no part files found under $PWD" >&2; exit 1; }
exit $bad
