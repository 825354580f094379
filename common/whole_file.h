// Reading a whole file into memory: the expansion list, and a source image or
// an image to show that is not a regular file (a pipe), whose length is known
// only at its end.
#ifndef COMMON_WHOLE_FILE_H_
#define COMMON_WHOLE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fds {

// The most of a file either program takes.
struct size_limit {
  std::uint64_t bytes;
  const char* text;  // for the message
};
// The largest image: its length must fit 32 bits.
inline constexpr size_limit kLargestImage = {0xFFFFFFFF, "4 GiB"};
// The most of an image that is not a regular file (a pipe) held in memory.
inline constexpr size_limit kLargestHeldImage = {std::uint64_t{256} << 20, "256 MiB"};
// The largest expansion list; no real list comes near it.
inline constexpr size_limit kLargestList = {std::uint64_t{64} << 20, "64 MiB"};

// The whole file. Throws fds::error naming it when it cannot be opened or
// read, a folder included, or when it is longer than `limit`: a regular
// file's length is checked before any byte is read, anything else is read
// until it passes the limit.
std::vector<std::uint8_t> read_whole_file(const std::string& name, size_limit limit);

}  // namespace fds

#endif  // COMMON_WHOLE_FILE_H_
