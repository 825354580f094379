#include "common/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include "common/error.h"
#include "common/file_name.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fds {
namespace {

// A window is read in one go. The first is small, so that a small image
// touches little memory; each next one is twice as large, up to the largest,
// so that a large image is read in few calls and memory stays low.
constexpr std::size_t kFirstWindow = std::size_t{1} << 18;
constexpr std::size_t kLargestWindow = std::size_t{1} << 20;
// A file held whole starts in a buffer of this many bytes, which doubles as
// it fills.
constexpr std::size_t kFirstHeld = std::size_t{1} << 20;

}  // namespace

image_file::image_file(const std::string& name, size_limit held_limit) : name_(name) {
  bool regular = true;
#ifdef _WIN32
  file_ = open_file(name, "rb");
  if (!file_) {
    // Windows refuses to open a folder as if permission were denied.
    const int failure = errno;
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(file_path(name), ec);
    throw cant_open(name, std::strerror(folder ? EISDIR : failure));
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // windows go straight into window_
  struct _stat64 status {};
  if (_fstat64(_fileno(file_), &status) != 0 || (status.st_mode & _S_IFDIR)) {
    const std::string reason = std::strerror(status.st_mode & _S_IFDIR ? EISDIR : errno);
    close_handle();
    throw cant_open(name, reason);
  }
  regular = (status.st_mode & _S_IFREG) != 0;
  size_ = static_cast<std::uint64_t>(status.st_size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtime);
#else
  fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw cant_open(name, std::strerror(errno));
  struct stat status {};
  if (fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    const std::string reason = std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno);
    close_handle();
    throw cant_open(name, reason);
  }
  regular = S_ISREG(status.st_mode);
  size_ = static_cast<std::uint64_t>(status.st_size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  modified_nanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
#endif
  if (regular) return;
  // A pipe or a device: read it whole, up to the limit, straight into a
  // buffer that grows as it fills.
  held_whole_ = true;
  try {
    read_whole(held_limit);
  } catch (...) {
    close_handle();
    throw;
  }
}

void image_file::read_whole(size_limit held_limit) {
  // One byte past the limit tells a file that is too long.
  const std::uint64_t most = held_limit.bytes + 1;
  std::size_t held = 0;
  for (;;) {
    if (held == whole_capacity_) {
      const std::uint64_t doubled = std::max<std::uint64_t>(kFirstHeld, 2 * whole_capacity_);
      const auto capacity = static_cast<std::size_t>(std::min(doubled, most));
      // realloc moves a large block by remapping its pages, not by copying them.
      void* grown = std::realloc(whole_.get(), capacity);
      if (!grown) throw std::bad_alloc();
      static_cast<void>(whole_.release());
      whole_.reset(static_cast<std::uint8_t*>(grown));
      whole_capacity_ = capacity;
    }
    std::uint8_t* const into = whole_.get() + held;
    const std::size_t room = whole_capacity_ - held;
#ifdef _WIN32
    const std::size_t got = std::fread(into, 1, room, file_);
    if (got == 0 && std::ferror(file_)) throw cant_read(name_, std::strerror(errno));
#else
    const ssize_t got = ::read(fd_, into, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cant_read(name_, std::strerror(errno));
#endif
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
    if (held > held_limit.bytes) throw too_large(name_, held_limit.text);
  }
  size_ = held;
}

image_file::~image_file() { close_handle(); }

void image_file::close_handle() {
#ifdef _WIN32
  if (file_) std::fclose(file_);
  file_ = nullptr;
#else
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
#endif
}

bool image_file::changed() const {
  if (held_whole_) return false;
#ifdef _WIN32
  struct _stat64 status {};
  if (_fstat64(_fileno(file_), &status) != 0) return true;
  return static_cast<std::uint64_t>(status.st_size) != size_ ||
         static_cast<std::int64_t>(status.st_mtime) != modified_seconds_;
#else
  struct stat status {};
  if (fstat(fd_, &status) != 0) return true;
  return static_cast<std::uint64_t>(status.st_size) != size_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_sec) != modified_seconds_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_nsec) != modified_nanoseconds_;
#endif
}

bool image_file::covers(std::uint64_t offset, std::size_t length) const {
  if (held_whole_ || offset >= size_) return true;
  const std::uint64_t end = offset + std::min<std::uint64_t>(length, size_ - offset);
  return offset >= window_start_ && end <= window_start_ + window_length_;
}

bool image_file::holds(std::span<const std::uint8_t> bytes) const {
  return lies_within(bytes, held_whole_
                                ? std::span<const std::uint8_t>(whole_.get(), size_)
                                : std::span<const std::uint8_t>(window_.get(), window_length_));
}

std::span<const std::uint8_t> image_file::read(std::uint64_t offset, std::size_t length) {
  if (offset >= size_) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  if (held_whole_) {
    return {whole_.get() + offset, length};
  }
  if (!covers(offset, length)) {
    // The next window starts at the piece asked for and reaches ahead.
    const std::size_t ahead =
        window_capacity_ == 0 ? kFirstWindow : std::min(kLargestWindow, 2 * window_capacity_);
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(ahead, length), size_ - offset));
    if (wanted > window_capacity_) {
      window_capacity_ = std::max(ahead, wanted);
      window_ = std::make_unique_for_overwrite<std::uint8_t[]>(window_capacity_);
    }
    window_start_ = offset;
    window_length_ = 0;
    std::uint8_t* into = window_.get();
    std::size_t left = wanted;
    std::uint64_t at = offset;
    while (left > 0) {
#ifdef _WIN32
      if (_fseeki64(file_, static_cast<long long>(at), SEEK_SET) != 0) {
        throw cant_read(name_, std::strerror(errno));
      }
      const std::size_t got = std::fread(into, 1, left, file_);
      if (got == 0 && std::ferror(file_)) throw cant_read(name_, std::strerror(errno));
      if (got == 0) break;
#else
      const ssize_t got = pread(fd_, into, left, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw cant_read(name_, std::strerror(errno));
      if (got == 0) break;
#endif
      into += got;
      at += static_cast<std::uint64_t>(got);
      left -= static_cast<std::size_t>(got);
    }
    if (left > 0) throw shrank(name_);
    window_length_ = wanted;
  }
  return {window_.get() + (offset - window_start_), length};
}

}  // namespace fds
