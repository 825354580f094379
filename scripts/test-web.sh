#!/usr/bin/env bash
# Builds the web page and the native expander, then drives the page in
# headless Chromium and compares what it prints and writes with the native
# expander (tests/web_test.py). As root on Debian it installs what is
# missing: emscripten, chromium, chromium-driver, python3-selenium.
#
#   scripts/test-web.sh [SCREENSHOT.png]   (a screenshot after an expansion)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
missing=()
command -v em++ >/dev/null 2>&1 || missing+=(emscripten)
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v chromedriver >/dev/null 2>&1 || missing+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]} ..."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing ${missing[*]}. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
export NODE_PATH=/usr/share/nodejs  # Debian's em++ runs its optimiser with node
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander fdsinfo make_sample >/dev/null
if [ -n "${1:-}" ]; then export WEB_SCREENSHOT=$(realpath -m "$1"); fi
/usr/bin/python3 tests/web_test.py . build-web/page build/expander
