// The inputs of fdsinfo --patch and --apply, read whole on every system.
#include "fdsinfo/held_file.h"
#include "disk_format/disk_layout.h"

namespace fds {

held_file::held_file(const std::string& name, const char* role) : name_(name) {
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

void held_file::check_unchanged() const {
  if (file_->changed()) {
    throw changed_while_read(name_, "; nothing is written");
  }
}

}  // namespace fds
