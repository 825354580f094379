// An input of fdsinfo --patch and --apply, read whole through
// common/image_file.h and held while it is used. It is read, not mapped: a
// mapped file that someone cuts short meanwhile would end the program with a
// bus error at the first byte it lost. The room an input is read into, and
// the image --apply makes, is asked of each system its own way:
// made_image_posix.cc and made_image_windows.cc.
#ifndef FDSINFO_HELD_FILE_H_
#define FDSINFO_HELD_FILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/image_file.h"

namespace fds {

// Room for an image fdsinfo holds or makes whole. On POSIX
// systems it is memory the system is asked to hand out in large pages, which
// fills far faster; on Windows, ordinary memory.
class made_image {
 public:
  made_image() = default;
  ~made_image();
  made_image(const made_image&) = delete;
  made_image& operator=(const made_image&) = delete;

  // Room of `length` bytes, once. Throws std::bad_alloc when there is none.
  std::span<std::uint8_t> room(std::size_t length);

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t length_ = 0;
};

class held_file {
 public:
  // Holds `name`; `role` says what it is in a message's detail ("the
  // original"). Throws fds::error when it cannot be opened or read, is a
  // folder, or is larger than an image may be (4 GiB).
  held_file(const std::string& name, const char* role);
  ~held_file() = default;
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Throws fds::error when someone wrote to the file while it was held (its
  // size or modification time): what was read is neither what was there nor
  // what is.
  void check_unchanged() const;

 private:
  std::string name_;
  std::optional<image_file> file_;
  made_image room_;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace fds

#endif  // FDSINFO_HELD_FILE_H_
