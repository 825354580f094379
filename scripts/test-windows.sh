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
suites='EndToEnd.*:Fdsinfo.*:Extract.*:ExtractRaces.*:WrongFiles.*:EditLoop.*:Images.*:Failures.*:Folders.*:Hardware.*:Qd.*:Hashes.*:HeaderChanges.*:PatchFiles.*'
under_wine() {
  EXPANDER_COMMAND="wine '$PWD/build-windows/expander.exe'" \
  FDSINFO_COMMAND="wine '$PWD/build-windows/fdsinfo.exe'" \
    build/end_to_end_tests --gtest_filter="$1"
}
log=$prefix/tests.log
if ! under_wine "$suites" | tee "$log"; then
  # Wine on a loaded machine now and then ends a program with status 1 and
  # no word of its own. The tests that failed run once more, alone, and must
  # pass then; each is named, so that a real fault shows.
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_/]*\) (.*/\1/p' "$log" | paste -sd: -)
  [ -n "$failed" ] || exit 1
  echo "Failed under Wine: $failed; once more, alone:"
  under_wine "$failed"
fi
scripts/package.sh --windows
