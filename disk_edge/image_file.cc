// The reading both platforms share: the windows, and a file held whole.
#include "disk_edge/image_file.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "common/error.h"
#include "disk_edge/descriptor_io.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace {

// A window is read in one go. The first holds a side and a little more, so
// that a small image touches few pages: each page a window takes is one the
// system must clear and map, which costs a small image's run more than the
// reads themselves. Once a few windows of one size have been read, the next
// are twice as large, up to the largest, so that a large image is read in
// few calls and memory stays low.
constexpr std::size_t kFirstWindow = std::size_t{1} << 16;
constexpr std::size_t kLargestWindow = std::size_t{1} << 20;
constexpr std::size_t kWindowsBeforeGrowing = 8;

// A regular file opened to look at a few of its bytes, read as they are
// asked for.
class looked_at_file : public byte_source {
 public:
  looked_at_file(std::string name, int fd, std::uint64_t size)
      : name_(std::move(name)), fd_(fd), size_(size) {}
  ~looked_at_file() override { close_descriptor(fd_); }
  looked_at_file(const looked_at_file&) = delete;
  looked_at_file& operator=(const looked_at_file&) = delete;

  std::uint64_t size() const override { return size_; }
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset >= size_) return {};
    bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset)));
    std::size_t got = 0;
    while (got < bytes_.size()) {
      const std::size_t read =
          read_at_descriptor(fd_, name_, bytes_.data() + got, bytes_.size() - got, offset + got);
      if (read == 0) break;  // it shrank: what is there is what it holds
      got += read;
    }
    return std::span<const std::uint8_t>(bytes_).first(got);
  }

 private:
  std::string name_;
  int fd_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<byte_source> look_at_regular_file(const std::string& name,
                                                  const std::filesystem::path& path) {
  std::uint64_t size = 0;
  const int fd = open_regular_file(path, size);
  if (fd < 0) return nullptr;
  if (size > 0) return std::make_unique<looked_at_file>(name, fd, size);
  close_descriptor(fd);
  // A size that reads 0 may hide bytes (/proc, some network file systems):
  // it is read to its end as an image is, up to the limit an image read
  // whole has.
  try {
    return std::make_unique<image_file>(utf8_name(path), kLargestHeldImage);
  } catch (const error&) {
    return nullptr;  // too long to tell, or a read that fails: the mode says so
  }
}

std::string why_unreadable(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "";
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec || length == 0) return "";
  std::uint64_t size = 0;
  const int fd = open_regular_file(path, size);
  if (fd < 0) return errno_reason();
  close_descriptor(fd);
  return "";
}

image_file::image_file(const std::string& name, size_limit held_limit) : name_(name) {
  const bool regular = open_descriptor();
  if (regular && size_ > 0) return;
  // A pipe or a device, or a regular file whose size reads 0 though it may
  // hold bytes (/proc, some network file systems): read it whole, up to the
  // limit, straight into a buffer that grows as it fills.
  held_whole_ = true;
  try {
    read_whole(held_limit);
  } catch (...) {
    close_handle();
    free_whole();
    throw;
  }
}

void image_file::read_whole(size_limit held_limit) {
  // One byte past the limit tells a file that is too long.
  const std::uint64_t most = held_limit.bytes + 1;
  std::size_t held = 0;
  for (;;) {
    if (held == whole_capacity_) grow_whole(static_cast<std::size_t>(most));
    std::uint8_t* const into = whole_ + held;
    const std::size_t room = whole_capacity_ - held;
    const std::size_t got = read_on(into, room);
    if (got == 0) break;
    held += got;
    if (held > held_limit.bytes) throw too_large(name_, held_limit.text);
  }
  size_ = held;
}

image_file::~image_file() {
  close_handle();
  free_whole();
}

bool image_file::covers(std::uint64_t offset, std::size_t length) const {
  if (held_whole_ || offset >= size_) return true;
  const std::uint64_t end = offset + std::min<std::uint64_t>(length, size_ - offset);
  return offset >= window_start_ && end <= window_start_ + window_length_;
}

bool image_file::holds(std::span<const std::uint8_t> bytes) const {
  return lies_within(bytes, held_whole_
                                ? std::span<const std::uint8_t>(whole_, size_)
                                : std::span<const std::uint8_t>(window_.get(), window_length_));
}

std::span<const std::uint8_t> image_file::read(std::uint64_t offset, std::size_t length) {
  if (offset >= size_) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  if (held_whole_) {
    return {whole_ + offset, length};
  }
  if (!covers(offset, length)) {
    // The next window starts at the piece asked for and reaches ahead.
    std::size_t ahead = kFirstWindow;
    if (window_capacity_ > 0) {
      ahead = ++windows_read_ >= kWindowsBeforeGrowing
                  ? std::min(kLargestWindow, 2 * window_capacity_)
                  : window_capacity_;
    }
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(ahead, length), size_ - offset));
    if (wanted > window_capacity_) {
      window_capacity_ = std::max(ahead, wanted);
      window_ = std::make_unique_for_overwrite<std::uint8_t[]>(window_capacity_);
      windows_read_ = 0;
    }
    window_start_ = offset;
    window_length_ = 0;
    read_exactly(offset, {window_.get(), wanted});
    window_length_ = wanted;
  }
  return {window_.get() + (offset - window_start_), length};
}

void image_file::read_into(std::uint64_t offset, std::span<std::uint8_t> room) {
  if (offset > size_ || room.size() > size_ - offset) throw shrank(name_);
  if (held_whole_) {
    std::copy_n(whole_ + offset, room.size(), room.data());
    return;
  }
  read_exactly(offset, room);
}

void image_file::read_exactly(std::uint64_t offset, std::span<std::uint8_t> room) {
  std::uint8_t* into = room.data();
  std::size_t left = room.size();
  std::uint64_t at = offset;
  while (left > 0) {
    const std::size_t got = read_at(into, left, at);
    if (got == 0) break;
    into += got;
    at += got;
    left -= got;
  }
  if (left > 0) throw shrank(name_);
}

}  // namespace fds
