#!/usr/bin/env bash
# Fails on an #include that goes upward: the engine including the game or the
# app, the game including the app, a game folder including a folder above it,
# or an engine module including a module above it or beside it. The orders are
# the ones drawn in game/CMakeLists.txt and engine/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_args check_includes.sh "$(
  cat <<'PAGE'
NAME
    check_includes.sh - checks that every include and test link goes downward

SYNOPSIS
    scripts/check_includes.sh [OPTIONS]

DESCRIPTION
    Fails on an #include that goes upward (the engine including the game or the
    app, the game the app, a game folder a folder above it), then on a test that
    links a library above the code it tests (scripts/check_test_links.sh).

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  every include and link goes downward
    1  one does not
    2  a bad command line
PAGE
)" "$@"

engine_rank() {
  case "$1" in
    core) echo 0 ;;
    view) echo 1 ;;
    storage | ui | audio | physics) echo 2 ;;
    host | services | nav) echo 3 ;;
    render) echo 4 ;;
    *) echo "" ;;
  esac
}

rank() {
  case "$1" in
    ads) echo 1 ;;
    session) echo 2 ;;
    battle) echo 3 ;;
    army | cameras) echo 4 ;;
    replay) echo 5 ;;
    scenes) echo 6 ;;
    *) echo "" ;;
  esac
}

bad=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  lineno=${rest%%:*}
  target=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
  top=${file%%/*}
  case "$top/$target" in
    engine/game/* | engine/app/* | game/app/*)
      echo "$file:$lineno: includes $target (the $top may not include ${target%%/*})"
      bad=1
      continue
      ;;
  esac
  if [ "$top" = engine ]; then
    [[ "$target" == engine/* ]] || continue
    from=$(cut -d/ -f2 <<<"$file")
    to=$(cut -d/ -f2 <<<"$target")
    [ "$from" = "$to" ] && continue
    rf=$(engine_rank "$from")
    rt=$(engine_rank "$to")
    if [ -z "$rf" ] || [ -z "$rt" ]; then
      echo "$file:$lineno: engine/$from or engine/$to has no place in the module order (scripts/check_includes.sh)"
      bad=1
    elif [ "$rt" -ge "$rf" ]; then
      echo "$file:$lineno: includes $target, which is not below engine/$from"
      bad=1
    fi
    continue
  fi
  [ "$top" = game ] || continue
  [[ "$target" == game/* ]] || continue
  from=$(cut -d/ -f2 <<<"$file")
  to=$(cut -d/ -f2 <<<"$target")
  [ "$from" = "$to" ] && continue
  rf=$(rank "$from")
  rt=$(rank "$to")
  if [ -z "$rf" ] || [ -z "$rt" ]; then
    echo "$file:$lineno: game/$from or game/$to has no place in the folder order (scripts/check_includes.sh)"
    bad=1
  elif [ "$rt" -ge "$rf" ]; then
    echo "$file:$lineno: includes $target, which is not below game/$from"
    bad=1
  fi
done < <(git ls-files 'engine/*.h' 'engine/*.cpp' 'game/*.h' 'game/*.cpp' | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)

if [ "$bad" -ne 0 ]; then
  echo "check_includes: upward includes found (see game/CMakeLists.txt and engine/CMakeLists.txt for the orders)"
  exit 1
fi
echo "check_includes: every include goes downward"

# ---- The test executables' links.
bash scripts/check_test_links.sh
