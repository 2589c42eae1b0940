#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: the normal
# build and the address + undefined behaviour sanitizer build. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
bash scripts/check_includes.sh
jobs="$(nproc)"
# Tests draw with software OpenGL and no X server.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ARMYBATTLE_QUIET=1
status=0
for preset in default asan; do
  echo "== ${preset} build =="
  cmake --preset "${preset}" -DARMYBATTLE_WERROR=ON >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  echo "== ${preset} tests =="
  ctest --preset "${preset}" -j "${jobs}" || status=1
done
# Every way a battle is set up and played, with time controls, views and
# uneven frames, replays the same (a few minutes on 15 cores).
echo "== replay property =="
python3 tools/replay_property.py --bin build/default/app/armybattle --seeds 10 --jobs "${jobs}" || status=1
exit "${status}"
