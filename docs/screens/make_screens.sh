#!/usr/bin/env bash
# Takes the screen set again from a built game: every screen at every size,
# drawn on the offscreen video driver and reduced to a 128-colour palette.
# Usage: docs/screens/make_screens.sh [BINARY] (default build/default/app/armybattle);
# needs ImageMagick's convert for the palette step.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/default/app/armybattle}
here=docs/screens
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shot() {  # size name script
  local size=$1 name=$2 script=$3 data
  data=$(mktemp -d -p "$work")
  printf '%s\nscreenshot %s\nstep 2\n' "$script" "$work/$name.png" >"$work/$name.txt"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --data-dir "$data" --window "$size" \
    --script "$work/$name.txt" >/dev/null 2>&1
  mkdir -p "$here/$size"
  convert "$work/$name.png" +dither -colors 128 "PNG8:$here/$size/$name.png"
}

place='click Ranged
click Unit0
touch-world 24 0 0
touch-world 24 0 2
touch-world 22 0 -2'

for size in 800x600 1280x720 2560x1080; do
  shot "$size" main-menu $'load MainMenu\nstep 2\nclick TongYiBtn\nstep 60'
  shot "$size" placement $'load GamePlay\nstep 200\n'"$place"
  shot "$size" battle-30 $'load BattleTest\nbattle-spawn 15\nbattle-start\nwait 6'
  shot "$size" battle-400 $'load BattleTest\nbattle-spawn 200\nbattle-start\nwait 8'
  shot "$size" epic-store $'load PlayerSelection\nstep 60'
  shot "$size" upgrades $'load MainMenu\nstep 2\nclick TongYiBtn\nclick UpgradeBtn\nstep 30'
  shot "$size" result $'load GamePlay\nstep 100\n'"$place"$'\ntouch-world 22 0 2\nbattle-start\nbattle-wait 300\nwait 4'
  shot "$size" sandbox-battle $'load MainMenu\nstep 2\nclick TongYiBtn\nclick SandboxBtn\nstep 60\nclick Ranged\nclick Unit0\ntouch-world 24 0 0\ntouch-world 24 0 2\ntouch-world -24 0 0\ntouch-world -24 0 2\nbattle-start\nwait 3\nkey 3\nstep 2'
done
