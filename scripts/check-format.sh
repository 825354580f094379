#!/usr/bin/env bash
# Fails when a C++ file is not laid out as .clang-format says; fix with
#   git ls-files '*.cc' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh
want clang-format clang-format
install_wanted
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run -Werror
echo "format: clean"
