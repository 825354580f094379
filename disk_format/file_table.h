// An image's file table: each side's counted files by ID, name and stored
// size, read from their header blocks alone, never from their data. Two
// tables tell, without a byte of data compared, that one image is an
// expansion of the other, as the expander writes one: the test that keeps
// two names swapped from replacing the original dump.
#ifndef DISK_FORMAT_FILE_TABLE_H_
#define DISK_FORMAT_FILE_TABLE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"

namespace fds {

struct table_file {
  std::uint8_t id = 0;
  std::array<std::uint8_t, kFileNameLength> name{};
  std::uint16_t size = 0;
};

// Each side's counted files, side 1 first.
using file_table = std::vector<std::vector<table_file>>;

// The table of `image`, read from its side heads and file header blocks:
// nothing when it is no disk image, or when one of its sides does not start
// with a disk information block or ends inside a header block. The files of
// a side end at the first header block that is none (a file count above the
// real number of files). Throws fds::error when a read fails.
std::optional<file_table> read_file_table(byte_source& image);

// True when `larger` extends `smaller`: the same number of sides, on each
// the same files in the same order by ID and name, none smaller and at
// least one larger.
bool extends(const file_table& larger, const file_table& smaller);

// Both tables read, `smaller`'s first, then compared; false when either
// image has none or a read fails.
bool table_extends(byte_source& larger, byte_source& smaller);

}  // namespace fds

#endif  // DISK_FORMAT_FILE_TABLE_H_
