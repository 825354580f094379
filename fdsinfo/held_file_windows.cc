// The inputs of fdsinfo --patch and --apply on Windows: read whole.
#include "disk_format/disk_layout.h"
#include "fdsinfo/held_file.h"

namespace fds {

held_file::held_file(const std::string& name, const char* role) : name_(name) { read_whole(role); }

held_file::~held_file() = default;

// The size refusals are thrown inside the try, so they get the role added just as a failure to
// open or read does.
void held_file::read_whole(const char* role) {
  try {
    file_.emplace(name_, kLargestHeldImage);
    if (file_->size() > kLargestImage.bytes) throw too_large(name_, kLargestImage.text);
    bytes_ = file_->read(0, static_cast<std::size_t>(file_->size()));
    if (bytes_.size() != file_->size()) throw shrank(name_);
  } catch (const error& failure) {
    throw failure.about(role);
  }
}

void held_file::check_unchanged() const {
  if (file_->changed()) {
    throw error("File " + shown(name_) +
                " changed while it was read (its size or modification time); nothing is written");
  }
}

made_image::~made_image() { delete[] bytes_; }

// The bytes are not set to anything by new, so the caller must write each one before reading it. A
// length of zero still gives a pointer that delete[] takes.
std::span<std::uint8_t> made_image::room(std::size_t length) {
  bytes_ = new std::uint8_t[length];
  length_ = length;
  return {bytes_, length_};
}

}  // namespace fds
