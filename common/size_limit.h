// The most of a file a program takes: a byte count and how a message says it.
#ifndef COMMON_SIZE_LIMIT_H_
#define COMMON_SIZE_LIMIT_H_

#include <cstdint>

namespace fds {

struct size_limit {
  std::uint64_t bytes;
  const char* text;  // for the message, as "4 GiB"
};

}  // namespace fds

#endif  // COMMON_SIZE_LIMIT_H_
