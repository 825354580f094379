#!/usr/bin/env bash
# Sourced by the scripts: the one place that installs what a script needs. As
# root on Debian it installs what is missing; otherwise it prints the line to
# run and ends the script with status 1.
#
#   want COMMAND PACKAGE...        the packages, unless COMMAND is on the PATH
#   want_file PATH PACKAGE...      the packages, unless PATH exists
#   want_check 'CODE' PACKAGE...   the packages, unless CODE succeeds
#   install_wanted [WHAT FOR]      installs them, or says how to
wanted=()
want() {
  local name=$1
  shift
  command -v "$name" >/dev/null 2>&1 || wanted+=("$@")
}
want_file() {
  local path=$1
  shift
  [ -e "$path" ] || wanted+=("$@")
}
want_check() {
  local code=$1
  shift
  eval "$code" >/dev/null 2>&1 || wanted+=("$@")
}
install_wanted() {
  local what=${1:-}
  [ ${#wanted[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${wanted[*]} ..."
    if ! { apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${wanted[@]}" >/dev/null; }; then
      echo "Could not install ${wanted[*]}${what:+: $what}." >&2
      exit 1
    fi
  else
    echo "Missing ${wanted[*]}${what:+: $what}. Install them with:" >&2
    echo "  sudo apt-get install -y ${wanted[*]}" >&2
    exit 1
  fi
  wanted=()
}
