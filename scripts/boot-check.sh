#!/usr/bin/env bash
# Boots side 1 of an image under FCEUX and MAME with the project's own
# loader (assembled here from boot_check/loader.s) and prints, per boot file,
# where it loaded and whether it holds what the image's own headers promise.
# Exit status 0 only when every boot file matched on both. As root on Debian
# it installs what is missing: cc65, fceux, mame, xvfb, python3.
#
#   scripts/boot-check.sh IMAGE
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
source "$project/scripts/need.sh"
source "$project/boot_check/needs.sh"
install_wanted "the boot check"
exec python3 "$project/boot_check/boot_check.py" "$@"
