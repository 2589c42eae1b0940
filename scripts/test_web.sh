#!/usr/bin/env bash
# The browser tests: builds the web version (scripts/build_web.sh), then plays
# it in Debian's headless Chromium: the demo battle (its state hash each
# second must equal the native build's, given as $1), the script driver, and
# level 1 by touch with a reload. Where emscripten or chromium cannot be
# installed the step is skipped with one line, and does not fail.
#   scripts/test_web.sh [NATIVE_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
native="${1:-}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

need=()
for p in emscripten node-acorn chromium-headless-shell; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  if ! { DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 -q update >/dev/null &&
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 -q install -y \
      --no-install-recommends "${need[@]}" >/dev/null; } 2>/dev/null; then
    echo "== browser tests skipped: ${need[*]} cannot be installed here =="
    exit 0
  fi
fi
command -v node >/dev/null || { echo "== browser tests skipped: node cannot be installed here =="; exit 0; }

start=$SECONDS
bash scripts/build_web.sh
echo "== browser build: $((SECONDS - start)) s =="
(cd web/test && npm install --no-audit --no-fund --no-package-lock --loglevel=error >/dev/null)
args=()
[ -n "$native" ] && args=(--native "$native")
node web/test/browser_test.mjs "${args[@]}"
echo "== browser step: $((SECONDS - start)) s =="
