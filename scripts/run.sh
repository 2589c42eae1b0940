#!/usr/bin/env bash
# Sets up what is missing, builds the game and runs it: a window when a display
# is present, otherwise a headless demo battle that prints what happened.
# Extra arguments go to the game (see `armybattle --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/armybattle "$@"
