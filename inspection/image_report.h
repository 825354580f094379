// What an image holds, side by side and file by file, read with the
// expander's own reader of the format: each side's layout, its files' header
// blocks, what lies behind its counted files, and whether it looks like a
// disk side at all. fdsinfo's table, the list check and the web page are
// made from it.
#ifndef INSPECTION_IMAGE_REPORT_H_
#define INSPECTION_IMAGE_REPORT_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"
#include "disk_format/hardware_room.h"

namespace fds {

struct side_report {
  std::int32_t number = 0;
  std::uint32_t held = 0;  // bytes of the side the image holds, up to kSideLength
  side_layout layout;
  // Each file of the layout's header block, as far as the image holds it.
  std::vector<std::array<std::uint8_t, kFileHeaderLength>> headers;
  std::uint32_t used = 0;  // side head and counted files, in bytes
  free_space space;        // behind the counted files
  // Empty when the side starts with a disk information block and a file-count
  // block; otherwise why it does not look like a disk side.
  std::string not_a_disk_side;
};

struct image_report {
  image_geometry geometry;
  std::vector<side_report> sides;
};

// The geometry of `image`, read as the expander reads it. Throws error
// when the image holds no whole side; `name` names it.
image_geometry read_geometry(byte_source& image, const std::string& name);

// The image's first two lines, named `name`: its length, its sides and its
// header, then how numbers are written.
std::string image_summary(const image_geometry& geometry, const std::string& name);

// Side `number` of `image`, whose geometry is `geometry`.
side_report read_side_report(byte_source& image, const image_geometry& geometry,
                             std::int32_t number);

// Every side of `image`. Throws as read_geometry does.
image_report read_image(byte_source& image, const std::string& name);
image_report read_image(std::span<const std::uint8_t> image, const std::string& name);

// A counted file's name field, 8 bytes.
std::span<const std::uint8_t> file_name_of(const side_report& side, std::size_t index);

// What a counted file that lies in free space means, behind the words that
// name the file: "counted file 2 lies in free space: the file count is above
// the real number of files". fdsinfo's table, the list check and the web
// page's rows all say it so.
inline constexpr char kLiesInFreeSpace[] =
    "lies in free space: the file count is above the real number of files";
// What the expander does with such a file, which --check says where a list
// or a folder gives it a size: its bytes stay where they are, behind no file
// header block, and a size given to it only takes room.
inline constexpr char kKeptInFreeSpace[] =
    "the copy keeps it there, where a drive finds no file, whatever size it is given";

// What the table says of a side beyond its files: files in free space, an
// image that ends inside it, a short side, file blocks behind the count,
// other data in its free space.
std::vector<std::string> side_warnings(const side_report& side);

// "PRG", "CHR", "VRAM", or the kind byte in hex.
std::string kind_name(std::uint8_t kind);
// A name with its unprintable bytes as ".".
std::string printable(std::span<const std::uint8_t> name);
// The room real hardware leaves for file data on the side `side` holds, with
// its stored sizes, loader by loader (disk_format/hardware_room.h).
hardware_room hardware_room_of(const side_report& side);
// The heading of the room on real hardware and one line per loader, as
// fdsinfo's table, the list and folder checks word them: "FDSKey: b8e9
// (47337) bytes".
inline constexpr char kHardwareRoomHeading[] =
    "room left on real hardware (a gap before each block, a CRC after it):";
std::vector<std::string> hardware_room_lines(const hardware_room& room);
// The room FDSStick's slot leaves for files of these sizes, the most
// generous of the loaders.
std::int64_t disk_room_left(std::span<const std::uint16_t> sizes);

// "side 2 does not look like a disk side: ..." for a side that does not;
// "Side 2 ..." to start a sentence.
enum class letter_case { lower, capital };
std::string not_a_disk_side(const side_report& side, letter_case first = letter_case::lower);
// The same for side `number`, which does not look like a disk side for `why`.
std::string not_a_disk_side(std::int32_t number, const std::string& why,
                            letter_case first = letter_case::lower);

}  // namespace fds

#endif  // INSPECTION_IMAGE_REPORT_H_
