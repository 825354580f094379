// Reading image files on POSIX systems: a descriptor, read with pread, or
// mapped a window at a time.
//
// A mapped file that someone cuts short while it is mapped would end the
// program with SIGBUS at the first byte of a page it no longer reaches. The
// program's own reads of a window are therefore guarded: a handler puts a
// page of zero bytes in place of the lost one and marks the window, so the
// read goes on, and the image reader throws "shrank" at its next read, as
// changed() says it changed; the copy never takes its name. What the kernel
// reads of a window itself (a write from it) fails with EFAULT or a short
// write instead, which the writer reports as a failed write.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/descriptor_io.h"
#include "common/error.h"
#include "common/image_file.h"

namespace fds {
namespace {

// The windows mapped at a time: one per image open (fdsinfo --verify reads
// two), each where the bus-error handler finds it.
struct mapped_window {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> page_lost{false};
};
constexpr int kWindowSlots = 4;
mapped_window windows[kWindowSlots];

// Only async-signal-safe calls from here on. A bus error in a window mapped
// here: a page of zero bytes in its place, and the window marked. Anywhere
// else: the signal's own ending, at the same fault once this returns.
extern "C" void on_bus_error(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (mapped_window& window : windows) {
    const std::uintptr_t start = window.start.load();
    if (start == 0 || at < start || at - start >= window.length.load()) continue;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* lost = reinterpret_cast<void*>(at & ~(page - 1));
    if (mmap(lost, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      window.page_lost.store(true);
      return;
    }
    break;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

// Installs the handler once; false when it cannot be.
bool guard_windows() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return installed;
}

}  // namespace

// Up to `length` bytes of `fd` from `at`, 0 at its end; throws naming `name`.
std::size_t read_at_descriptor(int fd, const std::string& name, std::uint8_t* into,
                               std::size_t length, std::uint64_t at) {
  for (;;) {
    const ssize_t got = pread(fd, into, length, static_cast<off_t>(at));
    // A signal came before any byte was read; pread leaves the file position alone, so the same
    // call can simply be made again.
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
  // Asks the open descriptor, not the path, so that what is checked is what will be read. The
  // caller's size is set only on success.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return fd;
}

void close_descriptor(int fd) { close(fd); }

bool image_file::open_descriptor() {
  // Blocking, unlike open_regular_file: a named pipe waits here for its writer, and read_on then
  // waits for data.
  fd_ = open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw cant_open(name_, errno_reason());
  struct stat status {};
  if (fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    // A folder opens for reading without complaint, so it is refused here. The reason is worded
    // before close_handle, which may overwrite errno.
    const std::string reason = std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno);
    close_handle();
    throw cant_open(name_, reason);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  modified_nanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  // False sends the constructor to read_whole, which replaces size_ by the count of bytes it got.
  return S_ISREG(status.st_mode);
}

std::size_t image_file::read_on(std::uint8_t* into, std::size_t room) {
  for (;;) {
    // Reads from the current position and moves it, as a pipe has no offsets for pread.
    const ssize_t got = ::read(fd_, into, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cant_read(name_, errno_reason());
    return static_cast<std::size_t>(got);
  }
}

std::size_t image_file::read_at(std::uint8_t* into, std::size_t length, std::uint64_t at) {
  return read_at_descriptor(fd_, name_, into, length, at);
}

void image_file::close_handle() {
  if (fd_ >= 0) close(fd_);
  // Makes a second call harmless, as the destructor may follow an earlier close.
  fd_ = -1;
}

const std::uint8_t* image_file::map_window(std::uint64_t start, std::size_t length) {
  unmap_window();
  if (length == 0 || !guard_windows()) return nullptr;
  int slot = 0;
  while (slot < kWindowSlots && windows[slot].start.load() != 0) ++slot;
  if (slot == kWindowSlots) return nullptr;
  void* mapped =
      mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return nullptr;
  mapped_ = static_cast<const std::uint8_t*>(mapped);
  mapped_length_ = length;
  mapped_start_ = start;
  mapped_slot_ = slot;
  windows[slot].length.store(length);
  windows[slot].page_lost.store(false);
  windows[slot].start.store(reinterpret_cast<std::uintptr_t>(mapped));
  return mapped_;
}

void image_file::unmap_window() {
  if (!mapped_) return;
  // A page lost stays lost: the file is not what it was.
  if (windows[mapped_slot_].page_lost.load()) lost_page_ = true;
  windows[mapped_slot_].start.store(0);
  munmap(const_cast<std::uint8_t*>(mapped_), mapped_length_);
  mapped_ = nullptr;
  mapped_slot_ = -1;
}

bool image_file::mapped_page_lost() const {
  return lost_page_ || (mapped_ && windows[mapped_slot_].page_lost.load());
}

error image_file::lost_page_error() const {
  struct stat status {};
  if (fstat(fd_, &status) == 0 && static_cast<std::uint64_t>(status.st_size) < size_) {
    return shrank(name_);
  }
  return cant_read(name_, std::strerror(EIO));
}

bool image_file::changed() const {
  if (held_whole_) return false;
  if (mapped_page_lost()) return true;
  struct stat status {};
  if (fstat(fd_, &status) != 0) return true;
  return static_cast<std::uint64_t>(status.st_size) != size_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_sec) != modified_seconds_ ||
         static_cast<std::int64_t>(status.st_mtim.tv_nsec) != modified_nanoseconds_;
}

}  // namespace fds
