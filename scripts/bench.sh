#!/usr/bin/env bash
# Times the expander and fdsinfo against cp on large made-up images (see
# bench/make_bench_cases.cc) and the bundled sample, and fdsinfo --check with a
# long list against the expander's run with it, in a release build.
#
#   scripts/bench.sh [RUNS]      (default 31 rounds per case)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
runs=${1:-31}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander fdsinfo make_bench_cases \
  make_sample bench_runner >/dev/null
folder=build/bench
rm -rf "$folder" && mkdir -p "$folder"
build/make_bench_cases "$folder"
build/make_sample "$folder"
printf 'sample.fds sample_exp.fds expand.txt 1\n' > "$folder/sample.answers"
build/bench_runner build/expander build/fdsinfo "$folder" "$runs"
# Patch sizes: fdsinfo --patch beside xdelta3 (Debian's, for the comparison).
want xdelta3 xdelta3
install_wanted "the patch sizes are compared with xdelta3's"
cmake --build --preset default -j "$(nproc)" --target patch_sizes >/dev/null
build/patch_sizes build/fdsinfo build/expander "$folder" ../shared/images
