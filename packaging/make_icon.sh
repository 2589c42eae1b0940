#!/usr/bin/env bash
# Draws the 256 px application icon with the game's own renderer: the epic
# store's showroom dragon, cut out and set on a rounded field.
# Usage: packaging/make_icon.sh [GAME_BINARY] [OUT.png]
set -euo pipefail
if [ "${1:-}" = "--help" ]; then
  sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
game="${1:-build/default/app/armybattle}"
out="${2:-packaging/armybattle.png}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf 'load PlayerSelection\nstep 60\nscreenshot %s/shot.png\n' "$tmp" |
  SDL_VIDEODRIVER=offscreen "$game" --script - --window 800x600 --data-dir "$tmp/data" >/dev/null 2>&1
convert "$tmp/shot.png" -crop 330x165+250+255 +repage -resize 236x "$tmp/crop.png"
convert -size 256x256 xc:none -fill '#2f5d34' -draw "roundrectangle 4,4 251,251 36,36" "$tmp/bg.png"
convert "$tmp/bg.png" "$tmp/crop.png" -gravity center -composite "$out"
echo "icon written to $out"
