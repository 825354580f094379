/*
 * Turns an image report into two texts: a table to read and an expansion list to start from. Both
 * go through the sides in image order and treat one that is no disk side apart: the table gives
 * the reason in place of its files, the list passes over it.
 */
#include "fdsinfo/report.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"

namespace fds {
namespace {

// Pads on the right and never cuts: "40 (64)" at width 16 gains nine spaces, while a text at or
// over the width comes back whole and pushes the rest of its line along.
std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string describe_side(const side_report& side) {
  std::ostringstream out;
  if (!side.not_a_disk_side.empty()) {
    out << not_a_disk_side(side, letter_case::capital) << "\n";
    return out.str();
  }
  const side_layout& layout = side.layout;
  out << "Side " << hex_text(static_cast<std::uint32_t>(side.number)) << ": "
      << counted(layout.file_count, "counted file", "counted files") << "\n";
  if (!layout.files.empty()) {
    out << "  index  file  id  name      load  size            kind\n";
  }
  // One index serves three places: the layout's files, side.headers and file_name_of. The headers
  // must therefore stay in the same order as layout.files.
  for (std::size_t i = 0; i < layout.files.size(); ++i) {
    const file_layout& f = layout.files[i];
    const std::span<const std::uint8_t> header(side.headers[i]);
    out << "  " << pad(hex_text(i).str(), 7) << pad(hex_text(header[kFileNumberOffset]).str(), 6)
        << pad(hex_text(header[kFileIdOffset]).str(), 4)
        << pad(printable(file_name_of(side, i)), 10)
        << pad(hex_text(get_le16(header, kLoadAddressOffset)).str(), 6)
        << pad(hex_and_decimal(f.stored_size), 16) << kind_name(f.kind) << "\n";
  }
  // The room left is a 64-bit subtraction: with 4816 bytes used, 65500 - 4816 gives 60684.
  out << "  files use " << hex_and_decimal(side.used) << " bytes of the side's "
      << hex_and_decimal(kSideLength)
      << "; room left: " << hex_and_decimal(std::int64_t{kSideLength} - side.used) << " bytes\n";
  out << "  " << kHardwareRoomHeading << "\n";
  for (const std::string& line : hardware_room_lines(hardware_room_of(side))) {
    out << "    " << line << "\n";
  }
  for (const std::string& warning : side_warnings(side)) out << "  " << warning << "\n";
  return out.str();
}

std::string describe(const image_report& report, const std::string& name) {
  std::string text = image_summary(report.geometry, name);
  for (const side_report& side : report.sides) text += describe_side(side);
  return text;
}

// Collects the files in image order; make_list decides the order of the sections and which sides
// are skipped. When no side yields a file it is still called, with an empty vector.
starting_list make_starting_list(const image_report& report) {
  std::vector<listed_file> files;
  for (const side_report& side : report.sides) {
    if (!side.not_a_disk_side.empty()) continue;
    for (std::size_t i = 0; i < side.layout.files.size(); ++i) {
      std::ostringstream size;
      // Sizes go in as bare uppercase hexadecimal, so 4660 becomes "1234" and 26 becomes "1A".
      size << std::uppercase << std::hex << side.layout.files[i].stored_size;
      files.push_back({side.number, static_cast<std::uint32_t>(i), size.str()});
    }
  }
  return make_list(files);
}

}  // namespace fds
