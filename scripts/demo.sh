#!/usr/bin/env bash
# Builds the two programs and runs the expander on the bundled sample: a
# made-up two-sided image and a list that grows three of its files, written
# into demo/, where the README's guide goes on with them.
#
#   scripts/demo.sh [--built BUILD FOLDER]
#
# With --built, it takes the programs already built in BUILD and works in
# FOLDER: the test of the documents' examples does so.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
folder=demo
if [ "${1:-}" = --built ]; then
  build=$2
  folder=$3
else
  source scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target expander fdsinfo make_sample >/dev/null
fi
expander=$(cd "$build" && pwd)/expander
rm -rf "$folder" && mkdir -p "$folder"
"$build/make_sample" "$folder"
cd "$folder"
echo "--- expand.txt ---"
tr -d '\r' < expand.txt
echo "--- the run, answering: sample.fds, sample_exp.fds, expand.txt, 1 ---"
status=0
printf 'sample.fds\nsample_exp.fds\nexpand.txt\n1\n' | "$expander" || status=$?
echo "--- exit status $status ---"
for file in sample.fds sample_exp.fds; do
  printf '%-15s %s bytes\n' "$file" "$(wc -c < "$file")"
done
echo "--- the copy's new image header ---"
od -A x -t x1 -N 16 sample_exp.fds
exit "$status"
