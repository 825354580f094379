// The side rewriting: one side of the enlarged copy, from a plan that fits
// and the source side's bytes. Pure: it prints nothing and calls nothing back.
//
// The copy's side holds the source side's first kSideHeadLength bytes, then
// every counted file in order: its header block with the new size in its size
// field, block code 04, its unchanged data and as many zero bytes as it grew;
// then the files behind the counted ones that it carries, unchanged; the rest
// of the side is zero. Every side is exactly kSideLength bytes, so
// each one starts at its proper place however much the sides before it grew.
#ifndef DISK_FORMAT_SIDE_REWRITER_H_
#define DISK_FORMAT_SIDE_REWRITER_H_

#include <array>
#include <cstdint>
#include <span>

#include "common/little_endian.h"
#include "disk_format/side_plan.h"

namespace fds {

// kSideLength zero bytes: the padding every side's pieces may point into.
inline constexpr std::array<std::uint8_t, kSideLength> kZeroSide{};

// Gives the copy's side, in order, as pieces: runs of `source` as they are,
// a few bytes written anew (a size field, a block code), and runs of zero
// bytes from kZeroSide. A file that keeps its size and block code is part of
// one run with its neighbours, so a side that changes nothing is one run of
// the source and one of zeros. A file with new contents (planned_file::data)
// gets them in place of its stored data. A piece of new bytes is valid only during the
// call that gives it.
// REQUIRES: plan.fits(); source is the side's bytes the plan was made from.
template <typename Take>
void for_each_piece(const side_plan& plan, std::span<const std::uint8_t> source, Take take) {
  std::uint32_t run_start = 0;
  std::uint32_t run_end = kSideHeadLength;  // the run of the source not yet taken
  const auto flush = [&] {
    if (run_end > run_start) take(source.subspan(run_start, run_end - run_start));
    run_start = run_end;
  };
  std::uint64_t written = kSideHeadLength;
  for (std::size_t index = 0; index < plan.files.size(); ++index) {
    const file_layout& file = plan.layout.files[index];
    const std::uint16_t size = plan.files[index].new_size;
    const std::uint32_t size_field = file.header_offset + kFileSizeOffset;
    const std::uint32_t code = file.header_offset + kFileHeaderLength;
    // The run goes on through the header block up to the size field.
    run_end = size_field;
    if (size != file.stored_size) {
      flush();
      const std::array<std::uint8_t, 2> field = le16_bytes(size);
      take(std::span<const std::uint8_t>(field));
      run_start = run_end = size_field + 2;
    }
    run_end = code;
    if (file.data_block_code != kFileDataBlockCode) {
      flush();
      static constexpr std::array<std::uint8_t, 1> kCode = {kFileDataBlockCode};
      take(std::span<const std::uint8_t>(kCode));
      run_start = run_end = code + 1;
    }
    if (const auto& data = plan.files[index].data) {
      // New contents in place of the stored data, then zeros up to the size.
      run_end = code + 1;
      flush();
      if (!data->empty()) take(*data);
      if (size > data->size()) {
        take(std::span<const std::uint8_t>(kZeroSide).first(size - data->size()));
      }
      run_start = run_end = file.end_offset();
      written += kFileBlocksLength + std::uint64_t{size};
      continue;
    }
    run_end = file.end_offset();
    if (size > file.stored_size) {
      flush();
      take(std::span<const std::uint8_t>(kZeroSide).first(size - file.stored_size));
    }
    written += kFileBlocksLength + std::uint64_t{size};
  }
  // The files behind the counted ones go along as they are.
  run_end = plan.layout.carried_end;
  written += plan.layout.carried_end - plan.layout.end_offset;
  flush();
  if (written < kSideLength) {
    take(std::span<const std::uint8_t>(kZeroSide).first(kSideLength - written));
  }
}

// Writes the copy's side into `out`.
// REQUIRES: plan.fits(); source is the side's bytes the plan was made from;
// out.size() == kSideLength.
void write_side(const side_plan& plan, std::span<const std::uint8_t> source,
                std::span<std::uint8_t> out);

}  // namespace fds

#endif  // DISK_FORMAT_SIDE_REWRITER_H_
