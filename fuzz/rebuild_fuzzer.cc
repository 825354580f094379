// Any bytes as the manifest of a fixed side (three files, counted four): a
// manifest the reader accepts rebuilds the side, given a .bin for each line as
// the folder reader would take it, and the rebuilt side, walked again, holds
// the lines' files in their order with their fields and data, the count as
// the rebuild gives it, and the bytes carried behind them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "disk_format/side_manifest.h"
#include "disk_format/side_rebuild.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/image_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = "files/side1/files.txt";
  fds::side_manifest manifest;
  try {
    manifest = fds::read_manifest(text, path);
  } catch (const fds::error&) {
    return 0;
  }
  static const std::vector<std::uint8_t> source = [] {
    test_support::side_fixture side = test_support::small_three_files();
    side.file_count = 4;  // one in free space
    return test_support::build_side(side);
  }();
  static const fds::side_layout layout = fds::read_side(source);
  // A .bin for every line, as the folder reader takes them: a held file's
  // data, grown by a few zero bytes for some IDs; an added file's of any
  // length.
  std::map<std::uint32_t, std::vector<std::uint8_t>> bins;
  std::map<std::uint32_t, std::uint32_t> lengths;
  constexpr std::size_t kHeld = 3;
  for (const fds::manifest_file& line : manifest.files) {
    std::vector<std::uint8_t> bytes;
    if (line.index < kHeld) {
      const fds::file_layout& file = layout.files[line.index];
      if (line.id % 3 == 0) continue;  // unchanged: no new data
      bytes.assign(source.begin() + file.data_offset(), source.begin() + file.end_offset());
      bytes.resize(bytes.size() + line.id % 3, 0);
    } else {
      bytes.assign(std::size_t{line.id} * 97 % 0x3000, line.index);
    }
    lengths[line.index] = static_cast<std::uint32_t>(bytes.size());
    bins[line.index] = std::move(bytes);
  }
  const fds::side_rebuild rebuilt =
      fds::plan_rebuild(1, layout, source, manifest, path, {&bins, &lengths});
  if (!rebuilt.fits()) {
    fuzzing::require(rebuilt.content_length > fds::kSideLength, "a side that fits is refused");
    return 0;
  }
  std::vector<std::uint8_t> side(fds::kSideLength, 0xEE);
  fds::write_rebuilt_side(rebuilt, source, side);
  std::size_t pieces_length = 0;
  fds::for_each_rebuilt_piece(
      rebuilt, source, [&](std::span<const std::uint8_t> piece) { pieces_length += piece.size(); });
  fuzzing::require(pieces_length == fds::kSideLength, "the pieces are not one side long");
  fuzzing::require(side[fds::kBootFileCodeOffset] == manifest.boot_file_code,
                   "the boot file code is not the manifest's");
  fuzzing::require(side[fds::kFileCountOffset] == rebuilt.file_count,
                   "the count is not the rebuild's");
  std::size_t at = fds::kSideHeadLength;
  for (std::size_t place = 0; place < manifest.files.size(); ++place) {
    const fds::manifest_file& line = manifest.files[place];
    fuzzing::require(side[at] == fds::kFileHeaderBlockCode, "no header block at a line's place");
    fuzzing::require(side[at + fds::kFileIdOffset] == line.id &&
                         std::equal(line.name.begin(), line.name.end(),
                                    side.begin() + at + fds::kFileNameOffset) &&
                         fds::get_le16(side, at + fds::kLoadAddressOffset) == line.load_address &&
                         side[at + fds::kFileKindOffset] == line.kind,
                     "a file's header block is not its line's");
    const std::size_t length = fds::get_le16(side, at + fds::kFileSizeOffset);
    fuzzing::require(side[at + fds::kFileHeaderLength] == fds::kFileDataBlockCode,
                     "no data block behind a header block");
    const auto bin = bins.find(line.index);
    const std::span<const std::uint8_t> expected =
        bin != bins.end()
            ? std::span<const std::uint8_t>(bin->second)
            : std::span<const std::uint8_t>(source).subspan(layout.files[line.index].data_offset(),
                                                            layout.files[line.index].stored_size);
    const std::size_t data_at = at + fds::kFileBlocksLength;
    fuzzing::require(length == expected.size() &&
                         std::equal(expected.begin(), expected.end(), side.begin() + data_at),
                     "a file's data is not its .bin's");
    at = data_at + length;
  }
  // Behind the files: what the source carries behind its held files, then
  // zeros.
  const std::size_t behind = rebuilt.behind_end - rebuilt.behind_from;
  fuzzing::require(std::equal(source.begin() + rebuilt.behind_from,
                              source.begin() + rebuilt.behind_end, side.begin() + at),
                   "the bytes behind the files are not the source's");
  fuzzing::require(
      std::all_of(side.begin() + at + behind, side.end(), [](std::uint8_t b) { return b == 0; }),
      "the rest of the side is not zero");
  return 0;
}
