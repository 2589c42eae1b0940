#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its desktop entry and
# metainfo, installs it, plays the demo battle with the installed game from
# another folder, and removes it again. Needs root (dpkg -i); skipped without.
# Usage: scripts/test_package.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
if [ "${1:-}" = "--help" ]; then
  sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
build="${1:-build/default}"
if [ "$(id -u)" -ne 0 ]; then
  echo "test_package: skipped (installing a package needs root)"
  exit 0
fi
desktop-file-validate packaging/armybattle.desktop
appstreamcli validate --no-net packaging/io.github.armybattle.armybattle.metainfo.xml >/dev/null
rm -f "$build"/armybattle_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/armybattle_*.deb)"
dpkg -i "$deb" >/dev/null
trap 'dpkg -r armybattle >/dev/null 2>&1 || true' EXIT
elsewhere="$(mktemp -d)"
out="$(cd "$elsewhere" && HOME="$elsewhere" XDG_DATA_HOME="$elsewhere/data" /usr/games/armybattle --headless --frames 600 2>/dev/null)"
rm -rf "$elsewhere"
echo "$out" | grep -q "^BattleTest: team A" || { echo "test_package: the installed game played no demo battle:"; echo "$out"; exit 1; }
/usr/games/armybattle --version | grep -q "^armybattle 1\." || { echo "test_package: no version from the installed game"; exit 1; }
for f in /usr/share/applications/armybattle.desktop /usr/share/icons/hicolor/256x256/apps/armybattle.png \
         /usr/share/metainfo/io.github.armybattle.armybattle.metainfo.xml /usr/share/armybattle/GameMeta.json; do
  [ -f "$f" ] || { echo "test_package: $f was not installed"; exit 1; }
done
dpkg -r armybattle >/dev/null
trap - EXIT
[ ! -e /usr/games/armybattle ] && [ ! -e /usr/share/armybattle ] || { echo "test_package: files left after removal"; exit 1; }
echo "test_package: 1 passed, 0 failed ($(basename "$deb") built, installed, played the demo battle, removed)"
