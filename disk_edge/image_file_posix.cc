// Reading image files on POSIX systems: a descriptor, read with pread.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/error.h"
#include "disk_edge/descriptor_io.h"
#include "disk_edge/image_file.h"

namespace fds {
namespace {

// The buffer asked for a pipe read whole (Linux lets anyone have 1 MiB).
constexpr int kPipeBuffer = 1 << 20;

// Where the room for a file read whole cannot be had at once, it starts at
// this many bytes and doubles as it fills.
constexpr std::size_t kFirstHeld = std::size_t{1} << 20;

}  // namespace

// Up to `length` bytes of `fd` from `at`, 0 at its end; throws naming `name`.
std::size_t read_at_descriptor(int fd, const std::string& name, std::uint8_t* into,
                               std::size_t length, std::uint64_t at) {
  for (;;) {
    const ssize_t got = pread(fd, into, length, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cant_read(name, errno_reason());
    return static_cast<std::size_t>(got);
  }
}

int open_regular_file(const std::filesystem::path& path, std::uint64_t& size) {
  // Not blocking, in case it became a pipe meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return fd;
}

void close_descriptor(int fd) { close(fd); }

bool image_file::open_descriptor() {
  fd_ = open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw cant_open(name_, errno_reason());
  struct stat status {};
  if (fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    const std::string reason = std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno);
    close_handle();
    throw cant_open(name_, reason);
  }
#ifdef F_SETPIPE_SZ
  // A pipe read whole is read in as large pieces as its writer gives: the
  // larger its buffer, the fewer times reader and writer wait on each other.
  // A hint: a pipe keeps its size where the system refuses it.
  if (S_ISFIFO(status.st_mode)) static_cast<void>(fcntl(fd_, F_SETPIPE_SZ, kPipeBuffer));
#endif
  size_ = static_cast<std::uint64_t>(status.st_size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  modified_nanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return S_ISREG(status.st_mode);
}

std::size_t image_file::read_on(std::uint8_t* into, std::size_t room) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cant_read(name_, errno_reason());
    return static_cast<std::size_t>(got);
  }
}

std::size_t image_file::read_at(std::uint8_t* into, std::size_t length, std::uint64_t at) {
  return read_at_descriptor(fd_, name_, into, length, at);
}

void image_file::grow_whole(std::size_t most) {
  // Room for all it may hold, asked for once: it is never moved, and a page
  // is taken only when a read first writes to it, so a short pipe costs what
  // it holds. Where the system will not give that much at once (memory
  // overcommitted strictly), the buffer doubles as it fills.
  if (!whole_) {
    void* room = mmap(nullptr, most, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
      madvise(room, most, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
#endif
      whole_ = static_cast<std::uint8_t*>(room);
      whole_capacity_ = most;
      whole_mapped_ = true;
      return;
    }
  }
  if (whole_mapped_) throw std::bad_alloc();  // full: the reading stops at `most`
  const std::size_t capacity = std::min(std::max(kFirstHeld, 2 * whole_capacity_), most);
  void* grown = std::realloc(whole_, capacity);
  if (!grown) throw std::bad_alloc();
  whole_ = static_cast<std::uint8_t*>(grown);
  whole_capacity_ = capacity;
}

void image_file::free_whole() {
  if (whole_mapped_) {
    munmap(whole_, whole_capacity_);
  } else {
    std::free(whole_);
  }
  whole_ = nullptr;
  whole_capacity_ = 0;
  whole_mapped_ = false;
}

void image_file::close_handle() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool image_file::changed() const {
  if (held_whole_) return false;
  struct stat status {};
  if (fstat(fd_, &status) != 0) return true;
  return static_cast<std::uint64_t>(status.st_size) != size_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_sec) != modified_seconds_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_nsec) != modified_nanoseconds_;
}

}  // namespace fds
