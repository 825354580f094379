// What an image file asks of the system, one file per platform
// (image_file_posix.cc, image_file_windows.cc): a regular file opened for
// reading without blocking, read at an offset, closed. Used by image_file.cc
// alone.
#ifndef DISK_EDGE_DESCRIPTOR_IO_H_
#define DISK_EDGE_DESCRIPTOR_IO_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fds {

// The regular file at `path`, opened for reading without following it into a
// pipe's wait, with its size; -1 when it cannot be opened or is no regular
// file.
int open_regular_file(const std::filesystem::path& path, std::uint64_t& size);

// Up to `length` bytes of `fd` from `at`, 0 at its end; throws fds::error
// naming `name` when the read fails.
std::size_t read_at_descriptor(int fd, const std::string& name, std::uint8_t* into,
                               std::size_t length, std::uint64_t at);

void close_descriptor(int fd);

}  // namespace fds

#endif  // DISK_EDGE_DESCRIPTOR_IO_H_
