#!/usr/bin/env bash
# Times the expander and fdsinfo, mode by mode, against a baseline (a fresh
# cp of the same image, or what the mode's limit is measured against) and
# beside the floor program, on large made-up images (see
# bench/make_bench_cases.cc) and the bundled sample, in a release build.
# Prints a Markdown table (bench/bench_runner.cc says how it measures).
#
#   scripts/bench.sh [RUNS [WORDS]]   (default 31 rounds per case; with
#                                     WORDS, only the cases whose label
#                                     holds that text)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
runs=${1:-31}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target expander fdsinfo make_bench_cases \
  make_sample bench_runner floor_copy >/dev/null
folder=build/bench
rm -rf "$folder" && mkdir -p "$folder"
build/make_bench_cases "$folder"
build/make_sample "$folder"
printf 'sample.fds sample_exp.fds expand.txt 1\n' > "$folder/sample.answers"
echo "$(date -u +%Y-%m-%d), $(nproc) cores, $runs rounds"
build/bench_runner build/expander build/fdsinfo build/floor_copy "$folder" "$runs" ${2:+"$2"}
# Patch sizes: fdsinfo --patch beside xdelta3 (Debian's, for the comparison).
want xdelta3 xdelta3
install_wanted "the patch sizes are compared with xdelta3's"
cmake --build --preset default -j "$(nproc)" --target patch_sizes >/dev/null
build/patch_sizes build/fdsinfo build/expander "$folder" ../shared/images
