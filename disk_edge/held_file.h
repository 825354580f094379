// An input of fdsinfo --patch and --apply, held whole while it is used. On
// POSIX systems a regular file is mapped, read only, so that its bytes are
// neither copied nor zeroed first; a file someone cuts short meanwhile
// would end the program with a bus error at the first byte it lost, so the
// mapping is guarded: the lost page reads as zero bytes and
// check_unchanged() refuses the file. A pipe, and every file on Windows, is
// read whole through disk_edge/image_file.h. One file per platform:
// held_file_posix.cc and held_file_windows.cc, over held_file.cc.
#ifndef DISK_EDGE_HELD_FILE_H_
#define DISK_EDGE_HELD_FILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk_edge/image_file.h"

namespace fds {

// Room for a file held_file reads whole (a pipe, or any file on Windows). On
// POSIX systems it is memory the system is asked to hand out in large pages,
// which fills far faster; on Windows, ordinary memory.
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
  ~held_file();
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Throws fds::error when someone wrote to the file while it was held (its
  // size or modification time): what was read is neither what was there nor
  // what is. `after` ends the message.
  void check_unchanged(const std::string& after = "; nothing is written") const;

 private:
  // Reads the file whole through image_file, into room_ (held_file.cc).
  void read_whole(const char* role);

  std::string name_;
  std::optional<image_file> file_;  // a file read whole
  made_image room_;
  std::span<const std::uint8_t> bytes_;
  // A mapped file (POSIX): its descriptor, its guard's slot, and its
  // modification time when it was mapped.
  int fd_ = -1;
  int guard_ = -1;
  std::int64_t modified_seconds_ = 0;
  std::int64_t modified_nanoseconds_ = 0;
};

}  // namespace fds

#endif  // DISK_EDGE_HELD_FILE_H_
