#!/usr/bin/env bash
# Sets up what is missing, builds the game and runs it: a window when a display
# is present, otherwise a headless demo battle that prints what happened.
# Extra arguments go to the game (see `armybattle --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_help_or_version run.sh "$(
  cat <<'PAGE'
NAME
    run.sh - builds the game and runs it

SYNOPSIS
    scripts/run.sh [GAME OPTIONS]

DESCRIPTION
    Installs what is missing, builds the release build and runs the game: a window
    when a display is present, otherwise a headless demo battle that prints what
    happened. Other arguments go to the game; `armybattle --help` lists them.

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    the game's: 0 done, 1 a failed script line or replay, 2 a bad command line
PAGE
)" "$@"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/armybattle "$@"
