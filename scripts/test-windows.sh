#!/usr/bin/env bash
# Cross-builds expander.exe and fdsinfo.exe for Windows with MinGW-w64, runs
# the end-to-end tests against them under Wine, in a fresh Wine prefix, and
# makes the zip. As root on Debian it
# installs what is missing; without Wine it fails, it does not skip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null 2>&1 || missing+=(wine wine64)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]} ..."
    apt-get update -qq
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null; then
      echo "Could not install ${missing[*]}: the Windows build cannot be tested here." >&2
      exit 1
    fi
  else
    echo "Missing ${missing[*]}: the Windows build cannot be tested here. Install with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target expander fdsinfo
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target end_to_end_tests

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export WINEDEBUG=-all WINEPREFIX="$prefix/wine"
echo "Setting up a Wine prefix ..."
wineboot --init >/dev/null 2>&1 || { echo "Wine does not start: wineboot failed." >&2; exit 1; }
EXPANDER_COMMAND="wine '$PWD/build-windows/expander.exe'" \
FDSINFO_COMMAND="wine '$PWD/build-windows/fdsinfo.exe'" \
  build/end_to_end_tests --gtest_filter='EndToEnd.*:Fdsinfo.*:WrongFiles.*'
scripts/package.sh --windows
