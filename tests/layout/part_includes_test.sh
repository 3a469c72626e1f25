#!/usr/bin/env bash
# Who may include whom in app/, so that a newcomer finds what a file depends
# on in the headers it includes:
# - The parts of the main window (note entry, key-text view, music box,
#   playback) talk through narrow interfaces: no file of a part includes the
#   frame's header (shell/frmFonel.h) or another part's header. A part's
#   peers interface, in its own header, says what it needs; the frame
#   (app/shell/frmFonel_parts.cpp) wires it.
# - The windows the frame opens (cable, mail, formats) include neither the
#   frame's header nor a part's: each says in its own header what it asks of
#   the window (CommPeers, MailPeers, ImportPeers ...), wired by the frame in
#   app/shell/frmFonel_adapters.cpp.
# - platform/ is below everything: it includes only platform/ files of app/.
# - No include circle among the files of app/: a header and its .cpp count as
#   one unit, so a .cpp that includes a header whose unit includes its own
#   header back is a circle too.
# Every folder of app/ has a rule here; a new folder needs one.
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

# What a folder of app/ is: "part", "adapter", "platform" or "frame".
kind_of() {
  case "$1" in
    melody | keyentry | keyread | songstore) echo part ;;
    cable | mail | formats) echo adapter ;;
    platform) echo platform ;;
    shell) echo frame ;;
    *) echo "" ;;
  esac
}

# The "..." includes of a file.
includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

bad=0
checked=0
for dir in */; do
  dir=${dir%/}
  if [ -z "$(kind_of "$dir")" ]; then
    echo "FAIL: app/$dir has no include rule in $0" >&2
    bad=1
  fi
done

frame_only="shell/frmFonel.h shell/AdapterWires.h"
for f in */*; do
  [ -f "$f" ] || continue
  kind=$(kind_of "${f%%/*}")
  [ "$kind" = frame ] && continue
  own=$(part_of "$f")
  checked=$((checked + 1))
  while IFS= read -r inc; do
    if [[ " $frame_only " == *" $inc "* ]]; then
      echo "FAIL: $f includes the frame's header $inc" >&2
      bad=1
      continue
    fi
    # Only headers of app/ count (core/ has folders of the same names).
    [ -f "$inc" ] || continue
    if [ "$kind" = platform ] && [ "${inc%%/*}" != platform ]; then
      echo "FAIL: $f (platform) includes $inc" >&2
      bad=1
      continue
    fi
    other=$(part_of "$inc")
    if [ -n "$other" ] && [ "$other" != "$own" ]; then
      echo "FAIL: $f (${own:-$kind}) includes $inc of the $other" >&2
      bad=1
    fi
  done < <(includes "$f")
done
[ "$checked" -gt 0 ] || { echo "FAIL: no files found under $PWD" >&2; exit 1; }

# The include graph of app/ by unit (a file's path without its extension).
declare -A edges=() color=()
while IFS= read -r f; do
  from=${f%.*}
  while IFS= read -r inc; do
    [ -f "$inc" ] || continue
    to=${inc%.*}
    [ "$to" = "$from" ] && continue
    [[ " ${edges[$from]:-} " == *" $to "* ]] || edges[$from]+=" $to"
  done < <(includes "$f")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

# Depth-first search; a unit met again while it is on the path closes a circle.
path=()
circles=0
visit() {
  local n=$1 m i
  color[$n]=1
  path+=("$n")
  for m in ${edges[$n]:-}; do
    case "${color[$m]:-0}" in
      0) visit "$m" ;;
      1)
        local circle=""
        for ((i = 0; i < ${#path[@]}; i++)); do
          [ "${path[$i]}" = "$m" ] && circle="${path[*]:$i}"
        done
        echo "FAIL: include circle: ${circle// / -> } -> $m" >&2
        circles=$((circles + 1))
        ;;
    esac
  done
  unset 'path[-1]'
  color[$n]=2
}
for n in $(printf '%s\n' "${!edges[@]}" | sort); do
  [ "${color[$n]:-0}" = 0 ] && visit "$n"
done
[ "$circles" -eq 0 ] || bad=1
exit $bad
