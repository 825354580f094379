/*
 * Reads a disk image into a report of its sides and puts the report's findings into words. Control
 * starts in read_image: read_geometry accepts or refuses the whole image first, then
 * read_side_report walks one side at a time with the geometry it returned. Refusals of the image
 * are thrown, while trouble inside a side is stored in its side_report, so the remaining sides are
 * still read. The wording functions take a finished report, or values from one, and never go back
 * to the image.
 */
#include "inspection/image_report.h"

#include <algorithm>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/qd_image.h"

namespace fds {

// The tests are independent, so one side can give several warnings, and they come out in the order
// of the tests below. An empty result means that none applied.
std::vector<std::string> side_warnings(const side_report& side) {
  std::vector<std::string> warnings;
  const side_layout& layout = side.layout;
  const auto add = [&warnings](const std::ostringstream& text) { warnings.push_back(text.str()); };
  for (std::size_t i = 0; i < layout.files.size(); ++i) {
    if (!layout.files[i].in_free_space()) continue;
    std::ostringstream out;
    out << "counted file " << hex_text(i) << " " << kLiesInFreeSpace << " (block code "
        << hex_text(layout.files[i].header_block_code) << ", not 3)";
    add(out);
  }
  if (layout.missing) {
    warnings.push_back("the image ends inside this side's files: the expander refuses it");
  }
  // The image can also end in the free space behind the last counted file. Then layout.missing is
  // not set and this is the only warning about its length.
  if (side.held < kSideLength) {
    std::ostringstream out;
    out << "a short side: the image holds " << hex_and_decimal(side.held)
        << " bytes of it; the expander pads it with zero bytes to " << hex_and_decimal(kSideLength);
    add(out);
  }
  for (const carried_file& file : side.space.carried) {
    std::ostringstream out;
    out << "not counted: file " << printable(file.name) << " at side offset "
        << hex_and_decimal(file.header_offset) << ", size " << hex_and_decimal(file.size)
        << ", stands behind the last counted file: the expander carries it along unchanged, "
           "moved up with the files before it";
    add(out);
  }
  if (side.space.other_data_at) {
    std::ostringstream out;
    out << "other data in the free space from side offset "
        << hex_and_decimal(*side.space.other_data_at) << ": the expander writes zeros there";
    add(out);
  }
  return warnings;
}

std::string kind_name(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return "PRG";
    case 1:
      return "CHR";
    case 2:
      return "VRAM";
    default:
      return hex_text(kind).str();
  }
}

// Keeps 20 to 7e and gives one character for each byte, so 41 00 7f becomes "A..".
std::string printable(std::span<const std::uint8_t> name) {
  std::string text;
  for (std::uint8_t c : name) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  return text;
}

// Works from the stored sizes, before any list is applied. Files behind the count are added
// because they are carried into the copy and take room there too.
hardware_room hardware_room_of(const side_report& side) {
  std::vector<std::uint16_t> sizes;
  sizes.reserve(side.layout.files.size() + side.space.carried.size());
  for (const file_layout& file : side.layout.files) sizes.push_back(file.stored_size);
  for (const carried_file& file : side.space.carried) sizes.push_back(file.size);
  return hardware_room_left(sizes);
}

std::vector<std::string> hardware_room_lines(const hardware_room& room) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < kLoaderCount; ++k) {
    lines.push_back(std::string(kLoaders[k].name) + ": " + hex_and_decimal(room[k]) + " bytes");
  }
  return lines;
}

// Takes the last entry, so it gives FDSStick's room only while that loader stays last in
// hardware_room's order.
std::int64_t disk_room_left(std::span<const std::uint16_t> sizes) {
  return hardware_room_left(sizes).back();
}

// Call it only when side.not_a_disk_side is not empty, or the sentence stops after its colon.
std::string not_a_disk_side(const side_report& side, letter_case first) {
  return not_a_disk_side(side.number, side.not_a_disk_side, first);
}

// The number is written in hexadecimal, so side 10 appears as "a".
std::string not_a_disk_side(std::int32_t number, const std::string& why, letter_case first) {
  return (first == letter_case::capital ? "Side " : "side ") +
         hex_text(static_cast<std::uint32_t>(number)).str() +
         " does not look like a disk side: " + why;
}

image_geometry read_geometry(byte_source& image, const std::string& name) {
  // Checked before the image is inspected. An image of exactly the limit is still accepted.
  if (image.size() > kLargestImage.bytes) throw too_large(name, kLargestImage.text);
  // In the expander's words: an image of 1 to 15 bytes is refused by its
  // length, one shorter than a side or without a disk side as holding none.
  const image_geometry geometry = inspect_source(image, name);
  // A .qd's first side starts with a disk information block too: it is
  // named for what it is before it could be read as an .fds.
  if (looks_like_qd(image)) throw qd_given(name);
  // One disk side is enough to go on. A side that fails the test by itself is reported later
  // through not_a_disk_side.
  if (geometry.side_count < 1 || !holds_a_disk_side(image, geometry)) {
    throw no_disk_side(name, geometry);
  }
  return geometry;
}

// Sides are numbered from 1. The start offset depends on header_in, the first byte's evidence, and
// not on what the length suggests.
side_report read_side_report(byte_source& image, const image_geometry& geometry,
                             std::int32_t number) {
  side_report side;
  side.number = number;
  const walked_side walked = walk_side(image, side_start(number, geometry.header_in));
  const std::span<const std::uint8_t> bytes = walked.bytes;
  side.held = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSideLength, bytes.size()));
  side.layout = walked.layout;
  const side_layout& layout = side.layout;
  // Adds one header for each layout file, so headers[i] belongs to layout.files[i]. subspan does
  // not check its range: the walk must list only files whose header block the image holds whole.
  for (const file_layout& file : layout.files) {
    auto& header = side.headers.emplace_back();
    const auto held = bytes.subspan(file.header_offset, kFileHeaderLength);
    std::copy(held.begin(), held.end(), header.begin());
  }
  if (!layout.missing) {
    // The files behind the counted ones go along into the copy: they use
    // the side's room too.
    side.space = read_free_space(bytes, layout.end_offset);
    side.used = side.space.carried_end;
  } else {
    // When only a file's data is cut off, the file is already in the layout and counts with its
    // full stored size, so used can exceed held. Otherwise used stops where the missing block
    // should have begun.
    side.used = layout.missing->part == side_part::file_data ? layout.files.back().end_offset()
                                                             : layout.missing->offset;
    side.space = read_free_space(bytes, side.used);
  }
  side.not_a_disk_side = why_not_a_disk_side(bytes);
  return side;
}

namespace {

std::string header_text(const image_geometry& g) {
  if (!g.header_by_length && !g.header_in) return "no image header";
  if (g.header_by_length && g.header_in) return "a 16-byte image header";
  // The two tests above handle the cases where length and first byte agree, so from here header_in
  // alone tells which of them shows a header.
  if (g.header_in) {
    return "the length shows no image header but the first byte is \"F\": the expander takes "
           "the side count from the length and reads every side 16 bytes further on";
  }
  return "the length shows an image header but the first byte is not \"F\": the expander "
         "takes the side count from the length and reads the sides from offset 0";
}

}  // namespace

// Expects a geometry that read_geometry accepted: its side count is at least 1, so the cast to
// unsigned keeps the value.
std::string image_summary(const image_geometry& geometry, const std::string& name) {
  const auto sides = static_cast<std::uint32_t>(geometry.side_count);
  return name + ": " + hex_and_decimal(geometry.length) + " bytes, " + count_text(sides) +
         (sides == 1 ? " side, " : " sides, ") + header_text(geometry) +
         "\nNumbers are hexadecimal; decimal in parentheses.\n";
}

image_report read_image(byte_source& image, const std::string& name) {
  image_report report;
  report.geometry = read_geometry(image, name);
  for (std::int32_t n = 1; n <= report.geometry.side_count; ++n) {
    report.sides.push_back(read_side_report(image, report.geometry, n));
  }
  return report;
}

image_report read_image(std::span<const std::uint8_t> image, const std::string& name) {
  span_source source(image);
  return read_image(source, name);
}

// The index must be below headers.size(), which can be less than the side's file count when the
// image ends early. The span points into the report and is valid only as long as side.headers is
// unchanged.
std::span<const std::uint8_t> file_name_of(const side_report& side, std::size_t index) {
  return std::span<const std::uint8_t>(side.headers[index])
      .subspan(kFileNameOffset, kFileNameLength);
}

}  // namespace fds
