#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/.
#
#   scripts/test.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
preset=default
[ "${1:-}" = --sanitize ] && preset=sanitize
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
# The tests on real images skip without them; say so where it shows.
build=build
[ "$preset" = sanitize ] && build=build-sanitize
images=$(sed -n 's/^SHARED_IMAGES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$images" ] && [ ! -d "$images" ]; then
  echo "note: the tests on real images were skipped: there is no folder $images" \
    "(cmake --preset $preset -DSHARED_IMAGES_DIR=FOLDER names another)"
fi
