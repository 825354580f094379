#!/usr/bin/env bash
# Boots expanded copies of the real images under FCEUX and MAME with the
# project's own loader, and copies with one byte broken, which must fail
# (the ctest entry boot_loads_under_emulators, label emulators, which
# scripts/test.sh leaves out). As root on Debian it installs what is
# missing: the build tools, cc65, fceux, mame, xvfb.
#
#   scripts/test-boot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
source boot_check/needs.sh
install_wanted "the boot test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander fdsinfo >/dev/null
BOOT_CHECK_REQUIRED=1 ctest --test-dir build -L emulators --output-on-failure
