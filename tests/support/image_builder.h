// Small disk images built in code, for tests, the bundled sample and the
// benchmark. A side is described file by file; the builder lays out the blocks
// the way a disk image holds them.
#ifndef TESTS_SUPPORT_IMAGE_BUILDER_H_
#define TESTS_SUPPORT_IMAGE_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct file_fixture {
  std::uint8_t number = 0;
  std::uint8_t id = 0;
  std::string name = "FILE    ";  // padded or cut to 8 bytes
  std::uint16_t load_address = 0x6000;
  std::uint8_t kind = 0;  // 0 PRG, 1 CHR, 2 VRAM
  std::vector<std::uint8_t> data;
  std::optional<std::uint16_t> size_field;  // default: data.size()
  std::uint8_t data_block_code = 0x04;
};

struct side_fixture {
  std::vector<file_fixture> files;
  std::optional<std::uint8_t> file_count;  // default: files.size()
  std::vector<std::uint8_t> after_files;   // bytes right behind the last file
};

// A file of `size` bytes whose data is a recognisable pattern seeded by `seed`.
file_fixture make_file(std::uint8_t number, std::size_t size, std::uint8_t seed = 1);

// The side's 65500 bytes: disk information block, file-count block, files,
// `after_files`, zero bytes to the end. A side whose blocks do not fit is
// returned longer than a side.
std::vector<std::uint8_t> build_side(const side_fixture& side);

// The sides one after the other, behind a 16-byte image header when `header`.
std::vector<std::uint8_t> build_image(const std::vector<side_fixture>& sides, bool header);

// The image header a copy gets for `side_count` sides.
std::vector<std::uint8_t> image_header(int side_count);

// Named sides the tests share.
// Three files of 40, 100 and 20 bytes: the middle one 100 (256).
side_fixture small_three_files();
// Three files of 400, 2000 and 1000 bytes: a side of some 29 KiB.
side_fixture large_three_files();

// A file of another kind, which no side of an image starts: `front` (a
// picture's or a ROM's signature), then a pattern up to `length` bytes.
std::vector<std::uint8_t> other_file(const std::string& front, std::size_t length);

// Offset, within its side, of the first byte of file `index`'s header block.
std::size_t file_offset(const side_fixture& side, std::size_t index);

}  // namespace test_support

#endif  // TESTS_SUPPORT_IMAGE_BUILDER_H_
