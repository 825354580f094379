// The room for an image fdsinfo makes whole, on Windows: ordinary memory.
#include "fdsinfo/held_file.h"

namespace fds {

made_image::~made_image() { delete[] bytes_; }

std::span<std::uint8_t> made_image::room(std::size_t length) {
  bytes_ = new std::uint8_t[length];
  length_ = length;
  return {bytes_, length_};
}

}  // namespace fds
