#!/usr/bin/env bash
# Fails when a test executable links a library above the code it tests: each
# folder tests/engine/<m>, tests/game/<f> links only its own library and the
# libraries that one links (read from the target_link_libraries lines of
# engine/, game/ and app/CMakeLists.txt), so an upward call from the code under
# test fails to link in its own test too. tests/app and tests/content test the
# whole game; tests/game/scenes, the top of the game, may also link the app,
# since its tests drive whole scenes through the app's set-up and script driver.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_args check_test_links.sh "$(
  cat <<'PAGE'
NAME
    check_test_links.sh - checks that every test links only what is below it

SYNOPSIS
    scripts/check_test_links.sh [OPTIONS]

DESCRIPTION
    Each test folder tests/engine/<module> and tests/game/<folder> may list in
    link.txt only its own library and those it links, directly or not.
    A folder without link.txt links the whole app, which only tests/app,
    tests/content and tests/game/scenes may.

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  every test links downward
    1  a test links a library above it
    2  a bad command line
PAGE
)" "$@"

declare -A deps
# "target dep dep ..." for each of our targets, multi-line calls joined.
while read -r target rest; do
  deps[$target]="${deps[$target]:-} $rest"
done < <(cat engine/CMakeLists.txt game/CMakeLists.txt app/CMakeLists.txt |
  awk '/target_link_libraries\(/ { on = 1; line = "" }
       on { line = line " " $0; if (index($0, ")")) { on = 0; print line } }' |
  sed -E 's/.*target_link_libraries\(//; s/\).*//; s/ (PUBLIC|PRIVATE|INTERFACE) / /g' |
  awk '{ out = $1; for (i = 2; i <= NF; i++) if ($i ~ /^(engine|game|armybattle_app)/) out = out " " $i; print out }')

# Every library a target reaches, itself included.
closure() {
  local -A seen=()
  local todo=("$1") t d
  while [ ${#todo[@]} -gt 0 ]; do
    t=${todo[-1]}
    unset 'todo[-1]'
    [ -n "${seen[$t]:-}" ] && continue
    seen[$t]=1
    for d in ${deps[$t]:-}; do todo+=("$d"); done
  done
  echo "${!seen[@]}"
}

bad=0
for dir in tests/engine/*/ tests/game/*/; do
  dir=${dir%/}
  ls "$dir"/*.cpp >/dev/null 2>&1 || [ -n "$(find "$dir" -name '*.cpp' -print -quit)" ] || continue
  top=$(cut -d/ -f2 <<<"$dir")
  own="${top}_$(basename "$dir")"
  allowed=" $(closure "$own") "
  [ "$dir" = tests/game/scenes ] && allowed="$allowed armybattle_app "
  if [ -f "$dir/link.txt" ]; then
    links=$(grep -vE '^[[:space:]]*(#|$)' "$dir/link.txt" || true)
  else
    links=armybattle_app
  fi
  for l in $links; do
    [[ "$l" =~ ^(engine|game|armybattle_app) ]] || continue
    if [[ "$allowed" != *" $l "* ]]; then
      echo "$dir links $l, which is not below $own (${dir}/link.txt)"
      bad=1
    fi
  done
done

if [ "$bad" -ne 0 ]; then
  echo "check_test_links: tests link upward (see the folder order in game/CMakeLists.txt)"
  exit 1
fi
echo "check_test_links: every test links downward"
