#!/usr/bin/env bash
# Builds the web page and the native expander, then drives the page in
# headless Chromium and compares what it prints and writes with the native
# expander (tests/web_test.py). As root on Debian it installs what is
# missing: emscripten, chromium, chromium-driver, python3-selenium, npm; npm
# installs what web/package-lock.json pins into web/node_modules: the page's
# MD5 and zip libraries, and axe-core, the accessibility checker.
#
#   scripts/test-web.sh [--pictures]   (--pictures: doc/web-page.png and
#                                       doc/web-page-420.png made anew, the page
#                                       at 1280 and 420 px)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
want em++ emscripten
want chromium chromium
want chromedriver chromium-driver
want_check "/usr/bin/python3 -c 'import selenium'" python3-selenium
want npm npm
install_wanted
# The page's libraries and the accessibility checker, as the lockfile pins them.
npm ci --prefix web --no-audit --no-fund >/dev/null
export AXE_CORE=$PWD/web/node_modules/axe-core/axe.min.js
export NODE_PATH=/usr/share/nodejs  # Debian's em++ runs its optimiser with node
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander fdsinfo make_sample >/dev/null
if [ "${1:-}" = --pictures ]; then export WEB_PICTURES=$PWD/doc; fi
/usr/bin/python3 tests/web_test.py . build-web/page build/expander
