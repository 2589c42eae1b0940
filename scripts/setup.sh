#!/usr/bin/env bash
# Installs the Debian packages the game builds against, when any is missing.
# Works as root (no sudo needed) or as a user with sudo.
set -euo pipefail
source "$(dirname "$0")/cli.sh"
cli_args setup.sh "$(
  cat <<'PAGE'
NAME
    setup.sh - installs the Debian packages the game builds against

SYNOPSIS
    scripts/setup.sh [OPTIONS]

DESCRIPTION
    Installs the packages that are missing, as root or through sudo.

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  everything is installed
    1  an installation failed
    2  a bad command line
PAGE
)" "$@"

PACKAGES=(
  build-essential cmake pkg-config git clang-format
  libbullet-dev librecast-dev libtbb-dev
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev
  nlohmann-json3-dev libssl-dev libstb-dev libcli11-dev
  fonts-wqy-microhei
  libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev googletest libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
