#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test three times: the
# normal build, the address + undefined behaviour sanitizer build, and the
# thread sanitizer build (on the std::thread parallel backend, since the
# sanitizer cannot see into TBB). Warnings are errors.
# Then the browser build in headless Chromium (skipped where it cannot be installed).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_args test.sh "$(
  cat <<'PAGE'
NAME
    test.sh - builds and runs every test

SYNOPSIS
    scripts/test.sh [OPTIONS]

DESCRIPTION
    Installs what is missing, checks the formatting and the include order, then
    builds and runs every test in the normal build, the address + undefined
    behaviour sanitizer build and the thread sanitizer build, warnings as errors,
    then checks every executable's command line (scripts/check_tools.sh) and
    builds, installs, plays and removes the Debian package (as root).

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  everything passed
    1  a check, a build or a test failed
    2  a bad command line
PAGE
)" "$@"
bash scripts/setup.sh
bash scripts/check_format.sh
bash scripts/check_includes.sh
jobs="$(nproc)"
# Tests draw with software OpenGL and no X server.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ARMYBATTLE_QUIET=1
status=0
# Mesa's software GL driver is not built with the thread sanitizer; its own
# workers are left out (one thread) and its insides are suppressed.
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$(pwd)/tests/tsan.supp}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
for preset in default asan tsan; do
  echo "== ${preset} build =="
  cmake --preset "${preset}" -DARMYBATTLE_WERROR=ON >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  echo "== ${preset} tests =="
  ctest --preset "${preset}" -j "${jobs}" || status=1
done
echo "== command lines =="
bash scripts/check_tools.sh build/default || status=1
echo "== package =="
bash scripts/test_package.sh build/default || status=1
# Every way a battle is set up and played, with time controls, views and
# uneven frames, replays the same (a few minutes on 15 cores).
echo "== replay property =="
python3 tools/replay_property.py --bin build/default/app/armybattle --seeds 10 --jobs "${jobs}" || status=1
echo "== browser tests =="
ARMYBATTLE_JOBS="${jobs}" bash scripts/test_web.sh build/default/app/armybattle || status=1
exit "${status}"
