#!/usr/bin/env bash
# Cross-builds expander.exe and fdsinfo.exe for Windows with MinGW-w64, runs
# the end-to-end tests against them under Wine, in a fresh Wine prefix, and
# makes the zip. As root on Debian it
# installs what is missing; without Wine it fails, it does not skip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
want x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
want wine wine wine64
install_wanted "the Windows build cannot be tested here"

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
  build/end_to_end_tests --gtest_filter='EndToEnd.*:Fdsinfo.*:Extract.*:ExtractRaces.*:WrongFiles.*:EditLoop.*:Images.*:Failures.*:Folders.*:Hardware.*:Qd.*:Hashes.*:HeaderChanges.*:PatchFiles.*'
scripts/package.sh --windows
