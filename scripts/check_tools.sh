#!/usr/bin/env bash
# Checks the command line of every executable of the project: --help answers a
# manual page with status 0, --version "NAME x.y.z" with status 0, and one bad
# value is refused with status 2. Prints the table it checked.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_help_or_version check_tools.sh "$(
  cat <<'PAGE'
NAME
    check_tools.sh - checks --help, --version and a bad value of every executable

SYNOPSIS
    scripts/check_tools.sh [OPTIONS] [BUILD_DIR]

DESCRIPTION
    Runs each executable of BUILD_DIR (default build/default), each Python tool
    and each script with --help, with --version and with one bad value, and
    prints a table of the answers. The bench and tools executables are checked
    when they are built.

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  every executable answers as it should
    1  one does not
    2  a bad command line
PAGE
)" "$@"
# One folder at most, and no other option.
if [ $# -gt 1 ] || [[ "${1:-}" == -* ]]; then cli_args check_tools.sh "" "$@"; fi
build=${1:-build/default}
version=$(cli_version)
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
failed=0

# status OUTPUT_FILE COMMAND...: runs it with stdin closed, prints the status.
run() {
  local out=$1
  shift
  timeout 120 "$@" </dev/null >"$out" 2>&1
  echo $?
}

# check NAME BAD_ARGS -- COMMAND...: one row of the table.
check() {
  local name=$1 bad=$2
  shift 3
  local tmp help version_status bad_status page got
  tmp=$(mktemp)
  help=$(run "$tmp" "$@" --help)
  page=ok
  grep -q '^SYNOPSIS' "$tmp" && grep -q '^EXIT STATUS' "$tmp" || page=no
  version_status=$(run "$tmp" "$@" --version)
  got=$(head -1 "$tmp")
  # shellcheck disable=SC2086 # the bad arguments are words
  bad_status=$(run "$tmp" "$@" $bad)
  local said
  said=$(head -1 "$tmp" | cut -c1-70)
  rm -f "$tmp"
  local verdict=ok
  if [ "$help" != 0 ] || [ "$page" != ok ] || [ "$version_status" != 0 ] || [ "$got" != "$name $version" ] ||
    [ "$bad_status" != 2 ]; then
    verdict=FAIL
    failed=1
  fi
  printf '| %s | %s%s | %s (%s) | `%s` | %s: %s | %s |\n' "$name" "$help" "$([ "$page" = ok ] || echo ', no page')" \
    "$version_status" "$got" "$bad" "$bad_status" "$said" "$verdict"
}

echo "| executable | --help | --version | bad value | exit, message | |"
echo "|---|---|---|---|---|---|"
check armybattle "--fps fast" -- "$build/app/armybattle"
for b in battle_sim crowd_update engine_frame field_world physics_step render_units replay_speed state_hash; do
  [ -x "$build/bench/$b" ] || continue
  case "$b" in
    field_world) bad="--field Moon" ;;
    engine_frame) bad="--case nothing" ;;
    battle_sim | crowd_update) bad="--sizes 0" ;;
    *) bad="--units 0" ;;
  esac
  check "$b" "$bad" -- "$build/bench/$b"
done
[ -x "$build/tools/levelcheck" ] && check levelcheck "--max-seconds 0" -- "$build/tools/levelcheck"
[ -x "$build/tools/matchups" ] && check matchups "--bogus" -- "$build/tools/matchups"
[ -x "$build/tools/pictures" ] && check pictures "--only nothing" -- "$build/tools/pictures"
check fault_campaign.py "kills --rounds 0" -- python3 tools/fault_campaign.py
check gen_fields.py "--out /nonexistent/folder" -- python3 tools/gen_fields.py
check gen_templates.py "/nonexistent/content" -- python3 tools/gen_templates.py
for s in check_format check_includes check_test_links check_tools run setup test; do
  case "$s" in
    run) bad="" ;; # passes its arguments to the game
    check_tools) bad="--bogus" ;;
    *) bad="--bogus" ;;
  esac
  [ -n "$bad" ] || continue
  check "$s.sh" "$bad" -- bash "scripts/$s.sh"
done
# run.sh answers --help and --version itself and passes everything else on.
tmp=$(mktemp)
help=$(run "$tmp" bash scripts/run.sh --help)
v=$(run /dev/null bash scripts/run.sh --version)
grep -q '^SYNOPSIS' "$tmp" || help="$help, no page"
rm -f "$tmp"
printf '| run.sh | %s | %s | (its arguments go to the game) | | %s |\n' "$help" "$v" \
  "$([ "$help" = 0 ] && [ "$v" = 0 ] && echo ok || echo FAIL)"
[ "$help" = 0 ] && [ "$v" = 0 ] || failed=1

# state_hash used to crash at exit: a short run must end with status 0.
if [ -x "$build/bench/state_hash" ]; then
  s=$(run /dev/null "$build/bench/state_hash" --units 20 --seconds 1)
  echo "state_hash --units 20 --seconds 1: exit $s"
  [ "$s" = 0 ] || failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "check_tools: an executable does not answer as it should (FAIL above)"
  exit 1
fi
echo "check_tools: every executable answers --help, --version and a bad value"
