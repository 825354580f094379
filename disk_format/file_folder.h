// A folder of a disk image's files, for a translator to edit: fdsinfo
// --extract writes it, expander --files reads it back.
//
//   DIR/side1/00-BOOT____.bin       counted file 0 of side 1: its data
//   DIR/side1/01-MAIN____.bin
//   DIR/side1/behind-00-SONG0___.bin   the first file behind the counted files
//
// N in sideN is the side number in decimal from 1; II is the file index in two
// hexadecimal digits, as lists write it; NAME is the file's 8-byte name with
// every byte outside A-Z a-z 0-9 - _ written as _. A counted file's new size
// is the larger of its stored size and its .bin's length, and its data the
// .bin's bytes followed by zero bytes; the files behind the counted files are
// carried as they are, so their .bin files are there to be read, not changed.
#ifndef DISK_FORMAT_FILE_FOLDER_H_
#define DISK_FORMAT_FILE_FOLDER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "disk_format/disk_layout.h"
#include "expansion_list/expansion_list.h"

namespace fds {

// One .bin file of the folder: its name as the folder holds it (for
// messages, "side1/02-MAIN____.bin") and its bytes.
struct folder_file {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// What the folder holds for one side.
struct folder_side {
  std::map<std::uint32_t, folder_file> files;   // by index
  std::map<std::uint32_t, folder_file> behind;  // by order behind the counted files
  std::optional<error> refusal;                 // two .bin files for one index
};

// The whole folder, by side number.
struct file_folder {
  std::map<std::int32_t, folder_side> sides;
  std::optional<error> refusal;  // a .bin whose name says neither side nor file
};

// The name a file's .bin gets: "02-MAIN____.bin", "behind-00-SONG0___.bin".
std::string folder_file_name(std::uint32_t index, std::span<const std::uint8_t> name);
std::string folder_behind_name(std::uint32_t order, std::span<const std::uint8_t> name);
// "side1"
std::string folder_side_name(std::int32_t side);

// Files the folder names by their names: adds `bytes` under `folder`'s side
// and index that `side_folder` ("side1") and `file_name` ("02-MAIN.bin") say,
// or records why it cannot.
void add_folder_file(file_folder& folder, const std::string& side_folder,
                     const std::string& file_name, std::vector<std::uint8_t> bytes);

// What the folder says of side `side`, whose walk gave `layout` over
// `side_bytes`, as a list would say it: each counted file's new size, or the
// refusal of the folder's files for that side (a .bin over FFFF bytes, one
// that names no counted file, a changed file behind the counted files, two
// for one index).
section_reading read_folder_side(const file_folder& folder, std::int32_t side,
                                 const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes);

// What a folder and a list say together (the web page's files and typed
// sizes): the folder's sizes, and the list's for the files the folder does
// not hold; the folder's refusal first, then the list's.
section_reading merge_readings(section_reading from_folder, const section_reading& from_list);

// The new data of counted file `index` of side `side`, when the folder has it.
std::optional<std::span<const std::uint8_t>> folder_data(const file_folder& folder,
                                                         std::int32_t side, std::uint32_t index);

}  // namespace fds

#endif  // DISK_FORMAT_FILE_FOLDER_H_
