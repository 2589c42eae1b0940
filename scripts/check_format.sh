#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cli.sh
cli_args check_format.sh "$(
  cat <<'PAGE'
NAME
    check_format.sh - checks that every C++ file is formatted

SYNOPSIS
    scripts/check_format.sh [OPTIONS]

DESCRIPTION
    Fails when a tracked C++ file differs from the repository's .clang-format.

OPTIONS
    -h, --help  show this text and exit
    --version   print the name and version and exit

EXIT STATUS
    0  every file is formatted
    1  a file is not, or clang-format is missing
    2  a bad command line
PAGE
)" "$@"
if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
bad=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
if [ ${#bad[@]} -ne 0 ]; then
  echo "check_format: not formatted (run clang-format -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check_format: all C++ files formatted"
