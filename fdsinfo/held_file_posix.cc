// The inputs of fdsinfo --patch and --apply on POSIX systems: a regular file
// mapped, anything else read whole.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "disk_format/disk_layout.h"
#include "fdsinfo/held_file.h"

namespace fds {

// Leaves one of two states behind: fd_ open with bytes_ mapped from it, or fd_ at -1 with the
// bytes held through file_. The destructor and check_unchanged tell them apart by fd_, so each way
// out to read_whole closes the descriptor and resets it first.
held_file::held_file(const std::string& name, const char* role) : name_(name) {
  // Not blocking, in case it is a pipe: that one is read whole below.
  fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw cant_open(name, errno_reason()).about(role);
  struct stat status {};
  // An empty file goes this way too, since mmap refuses a length of zero.
  if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
    close(fd_);
    fd_ = -1;
    read_whole(role);
    return;
  }
  if (static_cast<std::uint64_t>(status.st_size) > kLargestImage.bytes) {
    // Closed by hand, as the destructor does not run for an object whose constructor throws.
    close(fd_);
    fd_ = -1;
    throw too_large(name, kLargestImage.text).about(role);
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
  // A failed mapping is no error yet: the file may still be readable the ordinary way.
  if (mapped == MAP_FAILED) {
    close(fd_);
    fd_ = -1;
    read_whole(role);
    return;
  }
  bytes_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), size);
  // These times come from the fstat made before the mapping, so a write during the mapping already
  // counts as a change.
  modified_seconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  modified_nanoseconds_ = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

held_file::~held_file() {
  if (fd_ < 0) return;
  munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
  close(fd_);
}

void held_file::read_whole(const char* role) {
  try {
    file_.emplace(name_, kLargestHeldImage);
    if (file_->size() > kLargestImage.bytes) throw too_large(name_, kLargestImage.text);
    bytes_ = file_->read(0, static_cast<std::size_t>(file_->size()));
    // A read shorter than the size means the file was cut short after its size was taken.
    if (bytes_.size() != file_->size()) throw shrank(name_);
  } catch (const error& failure) {
    throw failure.about(role);
  }
}

void held_file::check_unchanged() const {
  bool changed = false;
  if (fd_ >= 0) {
    struct stat status {};
    // A failing fstat counts as a change. The time is compared as well as the size, to catch a
    // write that leaves the length as it was.
    changed = fstat(fd_, &status) != 0 ||
              static_cast<std::size_t>(status.st_size) != bytes_.size() ||
              status.st_mtim.tv_sec != modified_seconds_ ||
              status.st_mtim.tv_nsec != modified_nanoseconds_;
  } else {
    changed = file_->changed();
  }
  if (changed) {
    throw error("File " + shown(name_) +
                " changed while it was read (its size or modification time); nothing is written");
  }
}

made_image::~made_image() {
  if (bytes_) munmap(bytes_, length_);
}

// Meant for one call: the destructor unmaps only the range held last. A length of zero maps
// nothing and leaves bytes_ null, which the destructor passes over.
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
