// The inputs of fdsinfo --patch and --apply on Windows: read whole; and the
// room for an image fdsinfo holds or makes, in ordinary memory.
#include "disk_edge/held_file.h"

#include "common/error.h"

namespace fds {

held_file::held_file(const std::string& name, const char* role) : name_(name) { read_whole(role); }

held_file::~held_file() = default;

void held_file::check_unchanged(const std::string& after) const {
  if (file_->changed()) throw changed_while_read(name_, after);
}

made_image::~made_image() { delete[] bytes_; }

std::span<std::uint8_t> made_image::room(std::size_t length) {
  bytes_ = new std::uint8_t[length];
  length_ = length;
  return {bytes_, length_};
}

}  // namespace fds
