#!/usr/bin/env bash
# Fails when a C++ file is not laid out as .clang-format says; fix with
#   git ls-files '*.cc' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-format >/dev/null
  else
    echo "Missing clang-format. Install it with: sudo apt-get install -y clang-format" >&2
    exit 1
  fi
fi
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run -Werror
echo "format: clean"
