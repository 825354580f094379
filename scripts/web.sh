#!/usr/bin/env bash
# Builds the web page with Debian's emscripten and serves it on 127.0.0.1.
#
#   scripts/web.sh [PORT]      (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
source scripts/need.sh
want em++ emscripten
want npm npm
install_wanted
# The page's MD5 and zip libraries, as web/package-lock.json pins them.
npm ci --prefix web --omit=dev --no-audit --no-fund >/dev/null
# Debian's em++ runs its optimiser with node and finds its modules here.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
echo "The page: http://127.0.0.1:$port/ (Ctrl-C ends the server)"
# Only the page's own files are served.
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
