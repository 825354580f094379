#!/usr/bin/env bash
# The README shows what scripts/demo.sh prints: runs the demo with the
# programs built in BUILD and compares its output with the README's block.
#
#   tests/readme_demo.sh SOURCE BUILD
set -euo pipefail
source_dir=$1
build=$2
shown=$(awk '/^    --- expand.txt ---$/ {on = 1} on && /^$/ {exit} on {sub(/^    /, ""); print}' \
  "$source_dir/README.md")
printed=$("$source_dir/scripts/demo.sh" --built "$build" "$build/readme-demo")
if [ "$shown" != "$printed" ]; then
  diff <(echo "$shown") <(echo "$printed") || true
  echo "README.md does not show what scripts/demo.sh prints" >&2
  exit 1
fi
