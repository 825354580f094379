#!/usr/bin/env bash
# Makes the Debian package (build/fds-expander_VERSION_amd64.deb) and checks
# that it holds the two programs and their manual pages. With --windows, the
# zip from the Windows build instead (build-windows/fds-expander-VERSION-
# windows-x64.zip), holding expander.exe, fdsinfo.exe and README.md.
#
#   scripts/package.sh [--windows]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
if [ "${1:-}" = --windows ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" >/dev/null
  (cd build-windows && cpack -G ZIP >/dev/null)
  zip=$(ls build-windows/fds-expander-*-windows-x64.zip)
  contents=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  want=(expander.exe fdsinfo.exe README.md)
  package=$zip
else
  command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing" >&2; exit 1; }
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target expander fdsinfo >/dev/null
  (cd build && cpack -G DEB >/dev/null)
  package=$(ls build/fds-expander_*_amd64.deb)
  contents=$(dpkg-deb -c "$package")
  want=(./usr/bin/expander ./usr/bin/fdsinfo ./usr/share/man/man1/expander.1
        ./usr/share/man/man1/fdsinfo.1)
fi
for path in "${want[@]}"; do
  grep -q -- "$path\$" <<<"$contents" || { echo "$package lacks $path" >&2; exit 1; }
done
echo "$package holds ${want[*]}"
