/*
 * Reads a disk image side by side into a table of files, then turns that table into a text report
 * or a first expansion list. inspect does the only reading of the image: it gets the geometry and
 * has walk_side follow the block chain of each side. describe and starting_list work from the
 * resulting image_info alone, so inspect must have returned true before either is called. Damage
 * within a side is recorded in its side_info and reported, and does not stop the walk over the
 * other sides.
 */
#include "inspector/inspector.h"

#include <algorithm>
#include <sstream>

#include "expander/messages.h"

namespace inspector {
namespace {

using expander::hex;
using expander::kSideLength;

// Each file's position follows from the sizes of the files before it, so one wrong size field
// shifts everything read behind it. The bounds are those of the image, not of the side: files that
// run past the side's length are still followed while the image has bytes.
side_info walk_side(std::span<const std::uint8_t> image, std::int32_t number, bool header_in) {
  side_info side;
  side.number = number;
  const std::uint64_t start = expander::side_start(number, header_in);
  const auto have = [&](std::uint64_t offset, std::uint64_t length) {
    return start + offset + length <= image.size();
  };
  // Without a complete side head there is no file count to read, so the side comes back with an
  // empty file list.
  if (!have(0, expander::kSideHeadLength)) {
    side.image_ends_inside = true;
    return side;
  }
  side.file_count = image[start + expander::kFileCountOffset];
  std::uint64_t offset = expander::kSideHeadLength;
  for (std::uint32_t index = 0; index < side.file_count; ++index) {
    if (!have(offset, expander::kFileHeaderLength)) {
      side.image_ends_inside = true;
      break;
    }
    file_info file;
    file.side_offset = static_cast<std::uint32_t>(offset);
    file.header = expander::decode_file_header(image.subspan(start + offset));
    // A counted entry with another block code is still listed, and its size field still moves the
    // walk on.
    file.in_free_space = file.header.block_code != expander::kFileHeaderBlockCode;
    side.files.push_back(file);
    // The 1 is the block code byte between a file's header and its data. A file of size 0
    // therefore still takes kFileHeaderLength + 1 bytes.
    offset += expander::kFileHeaderLength + 1 + file.header.size;
    if (!have(offset, 0)) {
      side.image_ends_inside = true;
      break;
    }
  }
  // Taken before the uncounted files are passed, so it covers the counted files only. When the
  // last file's data is cut off, it includes the full size its header claims and lies beyond the
  // image's end.
  side.used = static_cast<std::uint32_t>(offset);

  // Behind the counted files: more file blocks, or other data.
  const std::uint64_t end = std::min<std::uint64_t>(kSideLength, image.size() - start);
  // The strict comparison keeps the byte right behind the header, which the third condition reads,
  // inside the range. Both block codes must match, so a stray header code alone does not count as
  // a file.
  while (offset + expander::kFileHeaderLength < end &&
         image[start + offset] == expander::kFileHeaderBlockCode &&
         image[start + offset + expander::kFileHeaderLength] == expander::kFileDataBlockCode) {
    ++side.uncounted_files;
    offset += expander::kFileHeaderLength + 1 +
              expander::decode_file_header(image.subspan(start + offset)).size;
  }
  // Starts behind the uncounted files, so their contents are not reported a second time as other
  // data.
  for (; offset < end; ++offset) {
    if (image[start + offset] != 0) {
      side.other_data_at = static_cast<std::uint32_t>(offset);
      break;
    }
  }
  return side;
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
      return hex(std::uint32_t{kind});
  }
}

std::string printable(const std::array<std::uint8_t, 8>& name) {
  std::string text;
  for (std::uint8_t c : name) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
  return text;
}

// "hex (decimal)", with the decimal signed.
std::string both(std::int64_t value) {
  // The sign is taken off first, because a negative value cast to unsigned would show as a huge
  // number: -16 becomes a minus sign, the hex of 16, then "(-16)".
  const std::string magnitude = hex(static_cast<std::uint32_t>(value < 0 ? -value : value));
  return (value < 0 ? "-" : "") + magnitude + " (" + std::to_string(value) + ")";
}

// Text already at or over the width is returned whole, with no space added, so it pushes the later
// columns right.
std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void describe_header(const expander::image_geometry& g, std::ostringstream& out) {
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

void describe_side(const side_info& side, std::ostringstream& out) {
  out << "Side " << hex(side.number) << ": " << hex(side.file_count) << " counted files\n";
  if (!side.files.empty()) {
    out << "  index  file  id  name      load  size            kind\n";
  }
  // The estimate starts from a fixed cost per side and adds each listed file's size plus a fixed
  // cost per file. It is signed, so an overfull side shows negative room.
  std::int64_t disk = kDiskOverhead;
  for (std::size_t i = 0; i < side.files.size(); ++i) {
    const file_info& f = side.files[i];
    out << "  " << pad(hex(static_cast<std::uint32_t>(i)), 7)
        << pad(hex(std::uint32_t{f.header.number}), 6) << pad(hex(std::uint32_t{f.header.id}), 4)
        << pad(printable(f.header.name), 10) << pad(hex(std::uint32_t{f.header.load_address}), 6)
        << pad(both(f.header.size), 16) << kind_name(f.header.kind) << "\n";
    disk += kDiskPerFile + f.header.size;
  }
  out << "  files use " << both(side.used) << " bytes of the image's " << hex(kSideLength)
      << "; room left: " << both(std::int64_t{kSideLength} - side.used) << " bytes\n";
  out << "  room left on a real disk, an estimate: " << both(kDiskRoom - disk)
      << " bytes (a drive needs a gap before each block and a checksum after it)\n";
  for (std::size_t i = 0; i < side.files.size(); ++i) {
    if (!side.files[i].in_free_space) continue;
    out << "  counted file " << hex(static_cast<std::uint32_t>(i))
        << " lies in free space (block code " << hex(std::uint32_t{side.files[i].header.block_code})
        << ", not 3): the file count is above the real number of files\n";
  }
  if (side.image_ends_inside) {
    out << "  the image ends inside this side's files: the expander refuses it\n";
  }
  if (side.uncounted_files > 0) {
    out << "  not counted: " << hex(side.uncounted_files)
        << " file(s) behind the last counted file; the expander does not carry them over\n";
  }
  if (side.other_data_at) {
    out << "  other data in the free space from side offset " << hex(*side.other_data_at)
        << ": the expander writes zeros there\n";
  }
}

// The side digit of a list section, if the side has one.
std::optional<char> side_digit(std::int32_t side) {
  // Side 1 gives "1"; sides above 9 go on through the character codes, so side 10 gives ":". The
  // last side that fits in a byte is 207, as 48 + 207 = 255.
  if (side < 1 || '0' + side > 0xFF) return std::nullopt;
  return static_cast<char>('0' + side);
}

}  // namespace

// On false, *info is left as it was; it is assigned only once every side has been walked.
bool inspect(std::span<const std::uint8_t> image, image_info* info) {
  image_info result;
  if (!expander::inspect_image(image, &result.geometry) || result.geometry.side_count < 1) {
    return false;
  }
  for (std::int32_t n = 1; n <= result.geometry.side_count; ++n) {
    result.sides.push_back(walk_side(image, n, result.geometry.header_in));
  }
  *info = std::move(result);
  return true;
}

std::string describe(const image_info& info, const std::string& name) {
  std::ostringstream out;
  out << name << ": " << both(info.geometry.length) << " bytes, " << hex(info.geometry.side_count)
      << " sides, ";
  describe_header(info.geometry, out);
  out << "Numbers are hexadecimal; decimal in parentheses.\n";
  for (const side_info& side : info.sides) describe_side(side, out);
  return out.str();
}

// Sides that have files but no section character are appended to *skipped, which is not cleared
// first. Sides without files are left out silently.
std::string starting_list(const image_info& info, std::vector<std::int32_t>* skipped) {
  // Side 9's section starts at the end marker, so it comes last.
  std::string list;
  std::string side9;
  for (const side_info& side : info.sides) {
    if (side.files.empty()) continue;
    const auto digit = side_digit(side.number);
    if (!digit) {
      skipped->push_back(side.number);
      continue;
    }
    std::string entries;
    for (std::size_t i = 0; i < side.files.size(); ++i) {
      std::ostringstream line;
      // Index and size are both written in hex without a prefix: file 10 of 8192 bytes becomes
      // "A,2000". The size is the file's present one, ready to be edited.
      line << std::uppercase << std::hex << i << "," << side.files[i].header.size << "\r\n";
      entries += line.str();
    }
    if (side.number == 9) {
      side9 = entries;
    } else {
      list += std::string(";") + *digit + "\r\n" + entries;
    }
  }
  // The ";9" line is written even when there is no side 9, since it also ends the list. Sections
  // for sides above 9 were added to the list before it.
  return list + ";9\r\n" + side9;
}

}  // namespace inspector
