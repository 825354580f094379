// An input read whole, as every system can: a pipe, or any file on Windows.
#include "disk_edge/held_file.h"
#include "disk_format/disk_layout.h"

namespace fds {

void held_file::read_whole(const char* role) {
  try {
    file_.emplace(name_, kLargestHeldImage);
    if (file_->size() > kLargestImage.bytes) throw too_large(name_, kLargestImage.text);
    const auto size = static_cast<std::size_t>(file_->size());
    if (file_->covers(0, size)) {
      bytes_ = file_->read(0, size);  // a pipe, held whole as it was read
    } else {
      // Straight into room of its own, asked for in large pages: a 40 MB
      // image then costs a few page faults, not ten thousand.
      const std::span<std::uint8_t> room = room_.room(size);
      file_->read_into(0, room);
      bytes_ = room;
    }
  } catch (const error& failure) {
    throw failure.about(role);
  }
}

}  // namespace fds
