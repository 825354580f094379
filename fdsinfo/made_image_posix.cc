// The room for an image fdsinfo makes whole, on POSIX systems: anonymous
// memory, asked for in large pages.
#include <sys/mman.h>

#include <new>

#include "fdsinfo/held_file.h"

namespace fds {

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
