#!/usr/bin/env bash
# Installs the Debian packages the game builds against, when any is missing.
# Works as root (no sudo needed) or as a user with sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git clang-format
  libbullet-dev librecast-dev libtbb-dev
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev
  nlohmann-json3-dev libssl-dev libstb-dev libcli11-dev
  fonts-wqy-microhei
  libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  parallel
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
