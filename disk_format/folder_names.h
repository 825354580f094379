// The spelling of names within a folder of an image's files, shared by the
// judging of a side folder's entries (file_folder.cc) and of its manifest's
// lines (manifest_folder.cc).
#ifndef DISK_FORMAT_FOLDER_NAMES_H_
#define DISK_FORMAT_FOLDER_NAMES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fds {

// The name field as a file name keeps it: A-Z a-z 0-9 - _, the rest as _.
std::string safe_name(std::span<const std::uint8_t> name);

// Hexadecimal, two digits or as many more as it takes.
std::string index_digits(std::uint32_t value);

// `text` with A-Z as a-z: names are read back in any letter case.
std::string lower_case(std::string_view text);

}  // namespace fds

#endif  // DISK_FORMAT_FOLDER_NAMES_H_
