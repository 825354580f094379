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
