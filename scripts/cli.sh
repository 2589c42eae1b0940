# The command line of the project's shell scripts, in the layout of its other
# executables: --help as a manual page, --version as "NAME x.y.z" from the
# CMake project, anything else refused with status 2. Source it, then call
#   cli_args NAME "HELP PAGE" "$@"      (in a script that takes no arguments)
#   cli_help_or_version NAME "HELP PAGE" "$@"   (one that passes them on)

cli_version() {
  sed -nE 's/^project\(armybattle VERSION ([0-9.]+).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}

cli_help_or_version() {
  local name=$1 page=$2
  shift 2
  case "${1:-}" in
    -h | --help)
      printf '%s\n' "$page"
      exit 0
      ;;
    --version)
      echo "$name $(cli_version)"
      exit 0
      ;;
  esac
}

cli_args() {
  local name=$1 page=$2
  shift 2
  cli_help_or_version "$name" "$page" "$@"
  if [ $# -gt 0 ]; then
    local what="unexpected argument \"$1\""
    [[ "$1" == -* ]] && what="unknown option ${1%%=*}"
    printf "%s: %s\nusage: %s [OPTIONS]\nRun '%s --help' for the options.\n" "$name" "$what" "$name" "$name" >&2
    exit 2
  fi
}
