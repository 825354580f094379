// How messages about a side's files name a file and its load address: the
// words the load-range check and the rebuild from a manifest share.
#ifndef DISK_FORMAT_FILE_WORDS_H_
#define DISK_FORMAT_FILE_WORDS_H_

#include <cstdint>
#include <span>
#include <string>

namespace fds {

// "0200", "e000": an address in at least four hexadecimal digits.
std::string address_text(std::uint32_t address);

// A file's 8-byte name without its trailing blanks and zero bytes, shown
// safely: "FONT2".
std::string name_text(std::span<const std::uint8_t> name);

// "PRG", "CHR", "VRAM", or "kind 5" for any other.
std::string kind_text(std::uint8_t kind);

// "(FONT2, PRG at 6400)", the kind given in its word.
std::string file_text(std::span<const std::uint8_t> name, const std::string& kind,
                      std::uint16_t address);

}  // namespace fds

#endif  // DISK_FORMAT_FILE_WORDS_H_
