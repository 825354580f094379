// An image file read a window at a time, so that a large image is never held
// whole: both programs read their images through it. Every fact about the
// file, its length included, comes from the descriptor opened once. A file
// that is not a regular file (a pipe) is read to its end at once, since its
// length is known only there, and so is a regular file whose size reads 0
// (/proc, some network file systems), which may hold bytes all the same. The windows and the whole
// file are read straight into the buffers they are viewed in. The steps each platform takes its own
// way are in image_file_posix.cc and image_file_windows.cc.
#ifndef DISK_EDGE_IMAGE_FILE_H_
#define DISK_EDGE_IMAGE_FILE_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/byte_source.h"
#include "common/size_limit.h"

namespace fds {

// The most of an image that is not a regular file (a pipe), or whose size
// reads 0, either program holds in memory.
inline constexpr size_limit kLargestHeldImage = {std::uint64_t{256} << 20, "256 MiB"};

// The regular file at `path`, opened to look at a few of its bytes, read only
// where they are asked for; `name` names it in messages. Null when there is
// none, when it is anything else or cannot be opened. Opening it never waits,
// were it a pipe by now; a file that shrinks meanwhile gives what it holds.
// One whose size reads 0 is read to its end, and is null when that fails or
// passes kLargestHeldImage.
std::unique_ptr<byte_source> look_at_regular_file(const std::string& name,
                                                  const std::filesystem::path& path);

// Why the regular file at `path`, which holds bytes, cannot be looked at
// (the system's reason, "Permission denied"); empty when it can, or when
// there is no such file or it is empty or anything else. An output that
// would replace such a file cannot tell what it replaces.
std::string why_unreadable(const std::filesystem::path& path);

class image_file : public byte_source {
 public:
  // Opens `name`. Throws fds::error when it cannot be opened, is a folder, or
  // is read whole (not a regular file, or one whose size reads 0) and is
  // longer than `held_limit`.
  image_file(const std::string& name, size_limit held_limit);
  ~image_file() override;
  image_file(const image_file&) = delete;
  image_file& operator=(const image_file&) = delete;

  std::uint64_t size() const override { return size_; }
  const std::string& name() const { return name_; }
  // Throws fds::error naming the file when it cannot be read: it shrank, or
  // the disk failed.
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override;

  // Fills `room` with the bytes from `offset` on, straight from the file
  // into the caller's memory; throws as read() does, and when the file holds
  // fewer than room.size() bytes there.
  void read_into(std::uint64_t offset, std::span<std::uint8_t> room);

  // True when read(offset, length) gives bytes of the window already read,
  // so that the views it gave before stay valid.
  bool covers(std::uint64_t offset, std::size_t length) const;
  // True when `bytes` lie in the window read last.
  bool holds(std::span<const std::uint8_t> bytes) const;

  // True when the file's size or modification time is no longer what it was
  // when it was opened: someone wrote to it meanwhile. A file held whole
  // never changes.
  bool changed() const;

 private:
  // Opens the file, sets size_ and the modification time, and returns
  // whether it is a regular file; throws as the constructor does.
  bool open_descriptor();
  // Up to `room` bytes from where the file stands, 0 at its end.
  std::size_t read_on(std::uint8_t* into, std::size_t room);
  // All of `room` from `offset` on; throws shrank() at an early end.
  void read_exactly(std::uint64_t offset, std::span<std::uint8_t> room);
  // Up to `length` bytes from offset `at`, 0 at its end.
  std::size_t read_at(std::uint8_t* into, std::size_t length, std::uint64_t at);
  void close_handle();
  void read_whole(size_limit held_limit);

  std::string name_;
  int fd_ = -1;              // the descriptor (of the C library, on Windows)
  bool held_whole_ = false;  // read to its end: whole_ is all of it
  std::uint64_t size_ = 0;
  std::int64_t modified_seconds_ = 0;  // when it was opened
  std::int64_t modified_nanoseconds_ = 0;
  // All of a file read to its end, in a buffer of whole_capacity_ bytes
  // grown in place as it is read: the bytes are never held twice. Each
  // platform grows and frees it its own way: on POSIX it is room for the
  // whole limit, asked for once, whose pages are taken (in large pages,
  // where the system gives them) only as the reads fill them, or, where the
  // system will not give that much at once, grown as on Windows.
  // grow_whole() makes the buffer larger, up to `most` bytes, keeping what
  // it holds.
  void grow_whole(std::size_t most);
  void free_whole();
  std::uint8_t* whole_ = nullptr;
  std::size_t whole_capacity_ = 0;
  bool whole_mapped_ = false;  // room asked for at once, not grown
  // The window read last: window_length_ bytes from window_start_, in a
  // buffer of window_capacity_ bytes that grows as the reads go on, once
  // windows_read_ windows have been read into it.
  std::unique_ptr<std::uint8_t[]> window_;
  std::size_t window_capacity_ = 0;
  std::size_t windows_read_ = 0;
  std::size_t window_length_ = 0;
  std::uint64_t window_start_ = 0;
};

}  // namespace fds

#endif  // DISK_EDGE_IMAGE_FILE_H_
