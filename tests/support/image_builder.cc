/*
 * Turns fixtures into the raw bytes of disk sides. make_file fills a file with a repeatable
 * pattern, build_side writes the blocks in disk order and pads the side, and build_image joins the
 * sides behind an optional header. The size field and file count can be overridden to disagree
 * with the data, which is still written whole. file_offset works out positions from the block
 * sizes build_side writes, so the two must change together.
 */
#include "tests/support/image_builder.h"

#include <algorithm>

namespace test_support {
namespace {

constexpr std::size_t kSideLength = 65500;

void put(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Low byte first: 0x6000 goes out as 00 60.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

file_fixture make_file(std::uint8_t number, std::size_t size, std::uint8_t seed) {
  file_fixture file;
  file.number = number;
  file.id = static_cast<std::uint8_t>(0x10 + number);
  // One digit keeps the name at 8 characters, so files 2 and 12 are both "FILE2   ".
  file.name = "FILE" + std::to_string(number % 10) + "   ";
  file.data.resize(size);
  // The remainder is 0 to 254, so adding 1 gives 1 to 255. File 0 with seed 1 starts with 31 + 1 =
  // 32.
  for (std::size_t i = 0; i < size; ++i) {
    // Never zero, so zero fill behind the data is told apart from the data.
    file.data[i] = static_cast<std::uint8_t>((i * 7 + seed * 31 + number) % 255 + 1);
  }
  return file;
}

std::vector<std::uint8_t> build_side(const side_fixture& side) {
  std::vector<std::uint8_t> out;
  // Disk information block: block code, "*NINTENDO-HVC*", maker, game name and
  // the rest, 56 bytes in all.
  out.push_back(0x01);
  put(out, "*NINTENDO-HVC*");
  put(out, "\x01TST ");
  // 20 bytes are in place here; out[25] exists only after this resize.
  out.resize(56, 0x00);
  out[25] = 0x5A;  // something non-zero deep in the block
  // File-count block.
  out.push_back(0x02);
  out.push_back(side.file_count.value_or(static_cast<std::uint8_t>(side.files.size())));
  for (const file_fixture& file : side.files) {
    out.push_back(0x03);
    out.push_back(file.number);
    out.push_back(file.id);
    std::string name = file.name;
    name.resize(8, ' ');
    put(out, name);
    put16(out, file.load_address);
    put16(out, file.size_field.value_or(static_cast<std::uint16_t>(file.data.size())));
    out.push_back(file.kind);
    out.push_back(file.data_block_code);
    out.insert(out.end(), file.data.begin(), file.data.end());
  }
  out.insert(out.end(), side.after_files.begin(), side.after_files.end());
  if (out.size() < kSideLength) out.resize(kSideLength, 0x00);
  return out;
}

std::vector<std::uint8_t> image_header(int side_count) {
  std::vector<std::uint8_t> header(16, 0x00);
  header[0] = 'F';
  header[1] = 'D';
  header[2] = 'S';
  header[3] = 0x1A;
  header[4] = static_cast<std::uint8_t>(side_count);
  return header;
}

std::vector<std::uint8_t> build_image(const std::vector<side_fixture>& sides, bool header) {
  std::vector<std::uint8_t> image;
  if (header) image = image_header(static_cast<int>(sides.size()));
  for (const side_fixture& side : sides) {
    const std::vector<std::uint8_t> bytes = build_side(side);
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  return image;
}

side_fixture small_three_files() {
  side_fixture side;
  side.files = {make_file(0, 0x40), make_file(1, 0x100), make_file(2, 0x20)};
  return side;
}

side_fixture large_three_files() {
  side_fixture side;
  side.files = {make_file(0, 0x400), make_file(1, 0x2000), make_file(2, 0x1000)};
  return side;
}

std::size_t file_offset(const side_fixture& side, std::size_t index) {
  // The 56-byte information block and the 2-byte file-count block come first.
  std::size_t offset = 58;
  for (std::size_t i = 0; i < index && i < side.files.size(); ++i) {
    // 16 header bytes and the data block's code precede the data. In small_three_files, file 1
    // starts at 58 + 17 + 64 = 139.
    offset += 16 + 1 + side.files[i].data.size();
  }
  return offset;
}

// A `front` longer than `length` is kept whole.
std::vector<std::uint8_t> other_file(const std::string& front, std::size_t length) {
  std::vector<std::uint8_t> file(front.begin(), front.end());
  while (file.size() < length) file.push_back(static_cast<std::uint8_t>(file.size() * 7 + 3));
  return file;
}

}  // namespace test_support
