// The inputs of fdsinfo --patch and --apply on POSIX systems: a regular file
// mapped, under a guard against a bus error; anything else read whole. And
// the room for an image fdsinfo holds or makes: anonymous memory, asked for
// in large pages.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "common/error.h"
#include "disk_edge/held_file.h"
#include "disk_format/disk_layout.h"

namespace fds {
namespace {

// The mappings guarded at a time, each where the bus-error handler finds it.
// --patch and --apply hold two; a file finding no free slot is read whole.
struct guarded_mapping {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> page_lost{false};
};
constexpr int kGuardSlots = 4;
guarded_mapping guarded[kGuardSlots];
std::uintptr_t page_size = 4096;

// Only async-signal-safe calls from here on. A bus error in a guarded
// mapping (its file was cut short under it): a page of zero bytes in place
// of the lost one, and the mapping marked, so that the reading goes on and
// check_unchanged() refuses the file. Anywhere else: the signal's own
// ending, at the same fault once this returns.
extern "C" void on_bus_error(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (guarded_mapping& mapping : guarded) {
    const std::uintptr_t start = mapping.start.load();
    if (start == 0 || at < start || at - start >= mapping.length.load()) continue;
    void* lost = reinterpret_cast<void*>(at & ~(page_size - 1));
    if (mmap(lost, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      mapping.page_lost.store(true);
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
bool guard_installed() {
  static const bool installed = [] {
    const long size = sysconf(_SC_PAGESIZE);
    if (size > 0) page_size = static_cast<std::uintptr_t>(size);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return installed;
}

// A free slot for a mapping of `length` bytes at `start`, or -1.
int guard(const void* start, std::size_t length) {
  if (!guard_installed()) return -1;
  for (int slot = 0; slot < kGuardSlots; ++slot) {
    std::uintptr_t free = 0;
    if (guarded[slot].length.load() == 0 && guarded[slot].start.compare_exchange_strong(free, 1)) {
      guarded[slot].page_lost.store(false);
      guarded[slot].length.store(length);
      guarded[slot].start.store(reinterpret_cast<std::uintptr_t>(start));
      return slot;
    }
  }
  return -1;
}

void unguard(int slot) {
  guarded[slot].length.store(0);
  guarded[slot].start.store(0);
}

}  // namespace

held_file::held_file(const std::string& name, const char* role) : name_(name) {
  // Not blocking, in case it is a pipe: that one is read whole.
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0 ||
      static_cast<std::uint64_t>(status.st_size) > kLargestImage.bytes) {
    // image_file says what is wrong, if anything: missing, a folder, too
    // large; a pipe or an empty file it reads whole.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    read_whole(role);
    return;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // Mapped whole at once, where the system can: its pages are in memory
  // already, or read now.
#ifdef MAP_POPULATE
  constexpr int kAtOnce = MAP_POPULATE;
#else
  constexpr int kAtOnce = 0;
#endif
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | kAtOnce, fd_, 0);
  if (mapped != MAP_FAILED) guard_ = guard(mapped, size);
  if (mapped == MAP_FAILED || guard_ < 0) {
    if (mapped != MAP_FAILED) munmap(mapped, size);
    close(fd_);
    fd_ = -1;
    read_whole(role);
    return;
  }
  bytes_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), size);
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  modified_nanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

held_file::~held_file() {
  if (fd_ < 0) return;
  munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
  unguard(guard_);
  close(fd_);
}

void held_file::check_unchanged(const std::string& after) const {
  bool changed = false;
  if (fd_ >= 0) {
    struct stat status {};
    changed = guarded[guard_].page_lost.load() || fstat(fd_, &status) != 0 ||
              static_cast<std::size_t>(status.st_size) != bytes_.size() ||
              status.st_mtim.tv_sec != modified_seconds_ ||
              status.st_mtim.tv_nsec != modified_nanoseconds_;
  } else {
    changed = file_->changed();
  }
  if (changed) throw changed_while_read(name_, after);
}

made_image::~made_image() {
  if (bytes_) munmap(bytes_, length_);
}

std::span<std::uint8_t> made_image::room(std::size_t length) {
  if (length == 0) return {};
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<std::uint8_t*>(mapped);
  length_ = length;
#ifdef MADV_HUGEPAGE
  madvise(mapped, length, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
#endif
  return {bytes_, length_};
}

}  // namespace fds
