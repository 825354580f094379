#include "fdsinfo/report.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "common/whole_file.h"

namespace fdsinfo {
namespace {

using fds::hex;
using fds::kSideLength;

side_report read_side_report(std::span<const std::uint8_t> image, std::int32_t number,
                             bool header_in) {
  side_report side;
  side.number = number;
  const std::uint64_t start = fds::side_start(number, header_in);
  side.bytes = fds::side_walk_bytes(image, start);
  side.held = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSideLength, side.bytes.size()));
  side.layout = fds::read_side(side.bytes);
  const fds::side_layout& layout = side.layout;
  if (!layout.missing) {
    side.used = layout.end_offset;
  } else if (layout.missing->part == fds::side_part::file_data) {
    side.used = layout.files.back().end_offset();
  } else {
    side.used = layout.missing->offset;
  }
  side.space = fds::read_free_space(side.bytes, side.used);
  if (!fds::starts_disk_side(side.bytes)) {
    side.not_a_disk_side = "it does not start with a disk information block (block code 01 and " +
                           std::string(fds::kDiskInfoMark) + ")";
  } else if (side.bytes.size() <= fds::kFileCountBlockOffset ||
             side.bytes[fds::kFileCountBlockOffset] != fds::kFileCountBlockCode) {
    side.not_a_disk_side = "its byte " + hex(fds::kFileCountBlockOffset).str() + " (" +
                           std::to_string(fds::kFileCountBlockOffset) +
                           ") is not 02, the code of the file-count block";
  }
  return side;
}

std::string both(std::int64_t value) { return hex_and_decimal(value); }

std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void describe_header(const fds::image_geometry& g, std::ostringstream& out) {
  if (!g.header_by_length && !g.header_in) {
    out << "no image header\n";
  } else if (g.header_by_length && g.header_in) {
    out << "a 16-byte image header\n";
  } else if (g.header_in) {
    out << "the length shows no image header but the first byte is \"F\": the expander takes "
           "the side count from the length and reads every side 16 bytes further on\n";
  } else {
    out << "the length shows an image header but the first byte is not \"F\": the expander "
           "takes the side count from the length and reads the sides from offset 0\n";
  }
}

void describe_side(const side_report& side, std::ostringstream& out) {
  if (!side.not_a_disk_side.empty()) {
    out << "S" << not_a_disk_side(side).substr(1) << "\n";
    return;
  }
  const fds::side_layout& layout = side.layout;
  out << "Side " << hex(static_cast<std::uint32_t>(side.number)) << ": " << hex(layout.file_count)
      << " counted files\n";
  if (!layout.files.empty()) {
    out << "  index  file  id  name      load  size            kind\n";
  }
  std::int64_t disk = kDiskOverhead;
  for (std::size_t i = 0; i < layout.files.size(); ++i) {
    const fds::file_layout& f = layout.files[i];
    const auto header = side.bytes.subspan(f.header_offset, fds::kFileHeaderLength);
    out << "  " << pad(hex(i).str(), 7) << pad(hex(header[fds::kFileNumberOffset]).str(), 6)
        << pad(hex(header[fds::kFileIdOffset]).str(), 4)
        << pad(printable(fds::file_name(side.bytes, f)), 10)
        << pad(hex(fds::get_le16(header, fds::kLoadAddressOffset)).str(), 6)
        << pad(both(f.stored_size), 16) << kind_name(f.kind) << "\n";
    disk += kDiskPerFile + f.stored_size;
  }
  out << "  files use " << both(side.used) << " bytes of the side's " << both(kSideLength)
      << "; room left: " << both(std::int64_t{kSideLength} - side.used) << " bytes\n";
  out << "  room left on a real disk, an estimate: " << both(kDiskRoom - disk)
      << " bytes (a drive needs a gap before each block and a checksum after it)\n";
  for (const std::string& warning : side_warnings(side)) out << "  " << warning << "\n";
}

// The side digit of a list section, if the side has one.
std::optional<char> side_digit(std::int32_t side) {
  if (side < 1 || '0' + side > 0xFF) return std::nullopt;
  return static_cast<char>('0' + side);
}

}  // namespace

std::string hex_and_decimal(std::int64_t value) {
  const std::string magnitude = hex(static_cast<std::uint64_t>(value < 0 ? -value : value)).str();
  return (value < 0 ? "-" : "") + magnitude + " (" + std::to_string(value) + ")";
}

std::vector<std::string> side_warnings(const side_report& side) {
  std::vector<std::string> warnings;
  const fds::side_layout& layout = side.layout;
  const auto add = [&warnings](const std::ostringstream& text) { warnings.push_back(text.str()); };
  for (std::size_t i = 0; i < layout.files.size(); ++i) {
    if (!layout.files[i].in_free_space()) continue;
    std::ostringstream out;
    out << "counted file " << hex(i) << " lies in free space (block code "
        << hex(layout.files[i].header_block_code) << ", not 3): the file count is above the real "
        << "number of files";
    add(out);
  }
  if (layout.missing) {
    warnings.push_back("the image ends inside this side's files: the expander refuses it");
  }
  if (side.held < kSideLength) {
    std::ostringstream out;
    out << "a short side: the image holds " << both(side.held)
        << " bytes of it; the expander pads it with zero bytes to " << hex(kSideLength);
    add(out);
  }
  for (std::size_t i = 0; i < side.space.hidden_files.size(); ++i) {
    const fds::hidden_file& file = side.space.hidden_files[i];
    std::ostringstream out;
    out << "not counted: file " << printable(file.name) << " at side offset "
        << hex(file.header_offset) << ", size " << both(file.size)
        << ", stands behind the last counted file: the expander does not carry it over; a file "
           "count of "
        << hex(layout.file_count + i + 1) << " would keep it";
    add(out);
  }
  if (side.space.other_data_at) {
    std::ostringstream out;
    out << "other data in the free space from side offset " << hex(*side.space.other_data_at)
        << ": the expander writes zeros there";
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
      return hex(kind).str();
  }
}

std::string printable(std::span<const std::uint8_t> name) {
  std::string text;
  for (std::uint8_t c : name) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  return text;
}

std::int64_t disk_room_left(std::span<const std::uint16_t> sizes) {
  std::int64_t used = kDiskOverhead;
  for (const std::uint16_t size : sizes) used += kDiskPerFile + size;
  return kDiskRoom - used;
}

std::string not_a_disk_side(const side_report& side) {
  return "side " + hex(static_cast<std::uint32_t>(side.number)).str() +
         " does not look like a disk side: " + side.not_a_disk_side;
}

image_report read_image(std::span<const std::uint8_t> image, const std::string& name) {
  image_report report;
  const auto too_short = [&] {
    return fds::error(name + " is too short to hold a side: " + std::to_string(image.size()) +
                      " bytes");
  };
  if (image.size() > std::numeric_limits<std::uint32_t>::max())
    throw fds::too_large(name, fds::kLargestImage.text);
  // An image shorter than a header and not a whole number of sides holds none.
  if (image.size() % kSideLength != 0 && image.size() < fds::kImageHeaderLength) throw too_short();
  report.geometry = fds::inspect_held_image(image, name);
  if (report.geometry.side_count < 1) throw too_short();
  for (std::int32_t n = 1; n <= report.geometry.side_count; ++n) {
    report.sides.push_back(read_side_report(image, n, report.geometry.header_in));
  }
  return report;
}

std::string describe(const image_report& report, const std::string& name) {
  std::ostringstream out;
  const auto sides = static_cast<std::uint32_t>(report.geometry.side_count);
  out << name << ": " << both(report.geometry.length) << " bytes, " << hex(sides)
      << (sides == 1 ? " side, " : " sides, ");
  describe_header(report.geometry, out);
  out << "Numbers are hexadecimal; decimal in parentheses.\n";
  for (const side_report& side : report.sides) describe_side(side, out);
  return out.str();
}

starting_list make_list(const std::vector<listed_file>& files) {
  // Side 9's section starts at the end marker, so it comes last.
  std::map<std::int32_t, std::string> sections;
  starting_list result;
  for (const listed_file& file : files) {
    if (!side_digit(file.side)) {
      if (result.skipped.empty() || result.skipped.back() != file.side) {
        result.skipped.push_back(file.side);
      }
      continue;
    }
    std::ostringstream line;
    line << std::uppercase << std::hex << file.index << "," << file.size << "\r\n";
    sections[file.side] += line.str();
  }
  for (const auto& [side, entries] : sections) {
    if (side != 9) result.text += std::string(";") + *side_digit(side) + "\r\n" + entries;
  }
  result.text += ";9\r\n";
  if (const auto side9 = sections.find(9); side9 != sections.end()) result.text += side9->second;
  return result;
}

starting_list make_starting_list(const image_report& report) {
  std::vector<listed_file> files;
  for (const side_report& side : report.sides) {
    if (!side.not_a_disk_side.empty()) continue;
    for (std::size_t i = 0; i < side.layout.files.size(); ++i) {
      std::ostringstream size;
      size << std::uppercase << std::hex << side.layout.files[i].stored_size;
      files.push_back({side.number, static_cast<std::uint32_t>(i), size.str()});
    }
  }
  return make_list(files);
}

}  // namespace fdsinfo
