#!/usr/bin/env bash
# Takes the language screen set again: the main menu, placement and settings in
# Chinese and English at the smallest and a large window, drawn on the
# offscreen video driver and reduced to a 128-colour palette.
# Usage: docs/screens/lang/make_lang_screens.sh [BINARY] (default build/default/app/armybattle);
# needs ImageMagick's convert for the palette step.
set -euo pipefail
cd "$(dirname "$0")/../../.."
bin=${1:-build/default/app/armybattle}
here=docs/screens/lang
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shot() {  # lang size name script
  local lang=$1 size=$2 name=$3 script=$4 data
  data=$(mktemp -d -p "$work")
  printf '%s\nscreenshot %s\nstep 2\n' "$script" "$work/$name.png" >"$work/$name.txt"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --data-dir "$data" --window "$size" \
    --lang "$lang" --script "$work/$name.txt" >/dev/null 2>&1
  convert "$work/$name.png" +dither -colors 128 "PNG8:$here/$name-$lang-$size.png"
}

place='click Ranged
click Unit0
touch-world 24 0 0
touch-world 24 0 2
touch-world 22 0 -2'

for lang in zh en; do
  for size in 800x600 1920x1080; do
    shot "$lang" "$size" main-menu $'load MainMenu\nstep 2\nclick TongYiBtn\nstep 60'
    shot "$lang" "$size" placement $'load GamePlay\nstep 200\n'"$place"
    shot "$lang" "$size" settings $'load MainMenu\nstep 2\nclick TongYiBtn\nclick SettingsBtn\nstep 30'
  done
done
