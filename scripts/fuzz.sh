#!/usr/bin/env bash
# Fuzzes the list lookup, the whole run, the patch appliers, the side
# manifest's reader and the rebuild of a side from a manifest with libFuzzer, each target for the given number of
# seconds (default 180), starting from the committed corpus.
# New inputs go to build-fuzz/corpus-*; crashes to build-fuzz/crash-*.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
source scripts/need.sh
want clang++ clang
install_wanted
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g -O1"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DEXPANDER_LIBFUZZER=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target list_fuzzer rewrite_fuzzer patch_fuzzer manifest_fuzzer \
  rebuild_fuzzer >/dev/null
status=0
for target in list rewrite patch manifest rebuild; do
  corpus=build-fuzz/corpus-$target
  mkdir -p "$corpus"
  seeds=fuzz/corpus/$target
  [ "$target" = rebuild ] && seeds=fuzz/corpus/manifest  # a manifest is its input too
  echo "== $target: $seconds s"
  build-fuzz/${target}_fuzzer "$corpus" "$seeds" -max_total_time="$seconds" \
    -max_len=140000 -artifact_prefix=build-fuzz/crash-$target- -print_final_stats=1 \
    2> build-fuzz/$target.log || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|property violated' \
    build-fuzz/$target.log || true
done
ls build-fuzz/crash-* 2>/dev/null && status=1
exit $status
