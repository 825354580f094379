#!/usr/bin/env bash
# Makes the packages and checks them as a distribution would:
#
#   scripts/package.sh            the Debian package (build/fds-expander_VERSION_amd64.deb):
#                                 what it holds, lintian with no error or warning,
#                                 stripped programs, the licence, one version
#   scripts/package.sh --windows  the zip from the Windows build (build-windows/
#                                 fds-expander-VERSION-windows-x64.zip): the programs,
#                                 the README, its documents and the licence,
#                                 stripped programs
#   scripts/package.sh --web      the web page as a download (build-web/
#                                 fds-expander-VERSION-web.zip): the page's own files
#
# Each prints the size of every program it packs. As root on Debian it installs
# what it needs (lintian, and for the web page emscripten).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
version=$(sed -n 's/^project(fds_expander VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
need() {
  want "$1" "$2"
  install_wanted
}
fail() { echo "$*" >&2; exit 1; }
# Every program named: stripped (no symbol table), and its size printed.
stripped() {
  for program in "$@"; do
    if file "$program" | grep -q 'not stripped'; then fail "$program is not stripped"; fi
    echo "$(basename "$program"): $(stat -c %s "$program") bytes, stripped"
  done
}
need file file
case "${1:-}" in
  --windows)
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(nproc)" >/dev/null
    (cd build-windows && cpack -G ZIP >/dev/null)
    package=build-windows/fds-expander-$version-windows-x64.zip
    [ -f "$package" ] || fail "no $package"
    contents=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$package")
    want=(expander.exe fdsinfo.exe README.md LICENSE doc/guide.md doc/reference.md doc/internals.md
          doc/web-page.png doc/web-page-420.png)
    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$package" "$unpacked"
    stripped "$unpacked/expander.exe" "$unpacked/fdsinfo.exe"
    ;;
  --web)
    need em++ emscripten
    need npm npm
    # The page's MD5 and zip libraries, as web/package-lock.json pins them.
    npm ci --prefix web --omit=dev --no-audit --no-fund >/dev/null
    export NODE_PATH=/usr/share/nodejs  # Debian's em++ runs its optimiser with node
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$(nproc)" >/dev/null
    package=build-web/fds-expander-$version-web.zip
    rm -f "$package"
    python3 - "$package" build-web/page <<'PY'
import os, sys, zipfile
package, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as out:
    for top, folders, names in os.walk(folder):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(top, name)
            out.write(path, os.path.relpath(path, folder))
PY
    contents=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$package")
    want=(index.html page.js core.js state.js loading.js markup.js picture.js table.js verdict.js release.js
          files.js style.css favicon.svg fds_expander.js fds_expander.wasm LICENSE
          noble-hashes/legacy.js noble-hashes/_md.js noble-hashes/utils.js noble-hashes/LICENSE
          fflate/browser.js fflate/LICENSE)
    ;;
  "")
    command -v dpkg-deb >/dev/null 2>&1 || fail "dpkg-deb is missing"
    need lintian lintian
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$(nproc)" --target expander fdsinfo documents >/dev/null
    rm -f build/fds-expander_*.deb
    (cd build && cpack -G DEB >/dev/null)
    package=build/fds-expander_${version}_amd64.deb
    [ -f "$package" ] || fail "no $package"
    contents=$(dpkg-deb -c "$package")
    want=(./usr/bin/expander ./usr/bin/fdsinfo ./usr/share/man/man1/expander.1.gz
          ./usr/share/man/man1/fdsinfo.1.gz ./usr/share/doc/fds-expander/copyright
          ./usr/share/doc/fds-expander/changelog.gz ./usr/share/lintian/overrides/fds-expander)
    # lintian: no error and no warning; an override carries its reason.
    if lintian --fail-on error,warning "$package"; then
      echo "lintian: no error, no warning"
    else
      fail "lintian finds fault with $package"
    fi
    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    dpkg-deb -x "$package" "$unpacked"
    stripped "$unpacked/usr/bin/expander" "$unpacked/usr/bin/fdsinfo"
    # One version everywhere: the package, both programs, both manual pages.
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "the package is not version $version"
    for program in expander fdsinfo; do
      [ "$("$unpacked/usr/bin/$program" --version)" = "$program $version" ] ||
        fail "$program --version is not $version"
      zcat "$unpacked/usr/share/man/man1/$program.1.gz" | head -1 | grep -q "\"fds_expander $version\"" ||
        fail "the manual page of $program is not version $version"
    done
    zcat "$unpacked/usr/share/doc/fds-expander/changelog.gz" | head -1 | grep -q "($version)" ||
      fail "the changelog is not version $version"
    grep -q 'Permission is hereby granted' "$unpacked/usr/share/doc/fds-expander/copyright" ||
      fail "the package lacks the licence"
    echo "one version, $version: the package, both programs, their manual pages, the changelog"
    ;;
  *)
    fail "usage: scripts/package.sh [--windows | --web]"
    ;;
esac
for path in "${want[@]}"; do
  grep -q -- "$path\$" <<<"$contents" || fail "$package lacks $path"
done
echo "$package holds ${want[*]}"
