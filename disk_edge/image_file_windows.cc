// Reading image files on Windows: a descriptor of the C library opened by the
// file's wide name, read without a stdio buffer in between.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/error.h"
#include "disk_edge/descriptor_io.h"
#include "disk_edge/file_name.h"
#include "disk_edge/image_file.h"

namespace fds {

namespace {

// A file held whole starts in a buffer of this many bytes, which doubles as
// it fills.
constexpr std::size_t kFirstHeld = std::size_t{1} << 20;

// The most one _read takes.
constexpr std::size_t kMostRead = std::size_t{1} << 30;

int open_for_reading(const std::filesystem::path& path) {
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}

// Up to `length` bytes of `fd` from where it stands, 0 at its end; throws
// naming `name`.
std::size_t read_on_descriptor(int fd, const std::string& name, std::uint8_t* into,
                               std::size_t length) {
  const int got = _read(fd, into, static_cast<unsigned>(std::min(length, kMostRead)));
  if (got < 0) throw cant_read(name, errno_reason());
  return static_cast<std::size_t>(got);
}

}  // namespace

// Up to `length` bytes of `fd` from `at`, 0 at its end; throws naming `name`.
std::size_t read_at_descriptor(int fd, const std::string& name, std::uint8_t* into,
                               std::size_t length, std::uint64_t at) {
  if (_lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0)
    throw cant_read(name, errno_reason());
  return read_on_descriptor(fd, name, into, length);
}

int open_regular_file(const std::filesystem::path& path, std::uint64_t& size) {
  const int fd = open_for_reading(path);
  if (fd < 0) return -1;
  struct _stat64 status {};
  if (_fstat64(fd, &status) != 0 || !(status.st_mode & _S_IFREG)) {
    _close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return fd;
}

void close_descriptor(int fd) { _close(fd); }

bool image_file::open_descriptor() {
  fd_ = open_for_reading(file_path(name_));
  if (fd_ < 0) {
    // Windows refuses to open a folder as if permission were denied.
    const int failure = errno;
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(file_path(name_), ec);
    throw cant_open(name_, std::strerror(folder ? EISDIR : failure));
  }
  struct _stat64 status {};
  if (_fstat64(fd_, &status) != 0 || (status.st_mode & _S_IFDIR)) {
    const std::string reason = std::strerror(status.st_mode & _S_IFDIR ? EISDIR : errno);
    close_handle();
    throw cant_open(name_, reason);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtime);
  return (status.st_mode & _S_IFREG) != 0;
}

std::size_t image_file::read_on(std::uint8_t* into, std::size_t room) {
  return read_on_descriptor(fd_, name_, into, room);
}

std::size_t image_file::read_at(std::uint8_t* into, std::size_t length, std::uint64_t at) {
  return read_at_descriptor(fd_, name_, into, length, at);
}

void image_file::grow_whole(std::size_t most) {
  const std::size_t doubled = std::max(kFirstHeld, 2 * whole_capacity_);
  const std::size_t capacity = std::min(doubled, most);
  void* grown = std::realloc(whole_, capacity);
  if (!grown) throw std::bad_alloc();
  whole_ = static_cast<std::uint8_t*>(grown);
  whole_capacity_ = capacity;
}

void image_file::free_whole() {
  std::free(whole_);
  whole_ = nullptr;
  whole_capacity_ = 0;
}

void image_file::close_handle() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

bool image_file::changed() const {
  if (held_whole_) return false;
  struct _stat64 status {};
  if (_fstat64(fd_, &status) != 0) return true;
  return static_cast<std::uint64_t>(status.st_size) != size_ ||
         static_cast<std::int64_t>(status.st_mtime) != modified_seconds_;
}

}  // namespace fds
