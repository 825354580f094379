#!/usr/bin/env bash
# Builds the expander and runs it on the bundled sample: a made-up two-sided
# image and a list that grows three of its files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander make_sample >/dev/null
rm -rf demo && mkdir demo
build/make_sample demo
cd demo
echo "--- expand.txt ---"
tr -d '\r' < expand.txt
echo "--- the run, answering: sample.fds, sample_exp.fds, expand.txt, 1 ---"
status=0
printf 'sample.fds\nsample_exp.fds\nexpand.txt\n1\n' | ../build/expander || status=$?
echo "--- exit status $status ---"
ls -l sample.fds sample_exp.fds
echo "--- the copy's new image header ---"
od -A x -t x1 -N 16 sample_exp.fds
exit "$status"
