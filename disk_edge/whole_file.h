// Reading a whole file into memory: the expansion list, which both programs
// read whole. An image is read through disk_edge/image_file.h, which also holds
// one that is not a regular file (a pipe) whole.
#ifndef DISK_EDGE_WHOLE_FILE_H_
#define DISK_EDGE_WHOLE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/size_limit.h"

namespace fds {

// The whole file. Throws fds::error naming it when it cannot be opened or
// read, a folder included, or when it is longer than `limit`: a regular
// file's length is checked before any byte is read, anything else is read
// until it passes the limit.
std::vector<std::uint8_t> read_whole_file(const std::string& name, size_limit limit);

}  // namespace fds

#endif  // DISK_EDGE_WHOLE_FILE_H_
