#include "fdsinfo/hashes.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/digest.h"
#include "disk_format/disk_layout.h"

namespace fds {
namespace {

// The pass reads this many bytes at a time, and the few more that tell a
// side's start, so that a disk information block a window's end cuts is seen
// whole; those few are read again at the next window. The lanes wait for one
// another at each window: larger windows make fewer waits, and four
// megabytes take the wait out of the time on a busy machine.
constexpr std::size_t kWindow = std::size_t{1} << 22;
constexpr std::size_t kMarkOverlap = kDiskInfoMarkLength - 1;

// One figure of one run of bytes: the run from the file's byte `skip` on.
class figure {
 public:
  figure(std::uint64_t skip, std::optional<digest_kind> kind) : skip_(skip) {
    if (kind) digest_.emplace(*kind);
  }

  // Takes the window of the file's bytes from `at`.
  void feed(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    if (at + bytes.size() <= skip_) return;
    if (at < skip_) bytes = bytes.subspan(static_cast<std::size_t>(skip_ - at));
    if (digest_) {
      digest_->add(bytes);
    } else {
      crc_.add(bytes);
    }
  }

  std::uint32_t crc() const { return crc_.value(); }
  std::vector<std::uint8_t> value() { return digest_->value(); }

 private:
  std::uint64_t skip_;
  crc32 crc_;
  std::optional<digest> digest_;
};

using lane = std::vector<figure*>;

// Runs each lane's figures on a thread of its own, the first lane on the
// caller's, one window at a time: the window stays where it is until every
// lane is done with it. Where a thread cannot be started, the caller runs
// that lane too; where `threads` is false, the caller runs them all.
class side_by_side {
 public:
  side_by_side(std::vector<lane> lanes, bool threads)
      : lanes_(std::move(lanes)), failures_(lanes_.size()) {
    if (!threads || std::thread::hardware_concurrency() == 1) return;
    try {
      for (std::size_t i = 1; i < lanes_.size(); ++i) {
        threads_.emplace_back([this, i] { work(i); });
      }
    } catch (const std::system_error&) {
      // Fewer threads: the caller takes the lanes left.
    }
  }
  ~side_by_side() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  side_by_side(const side_by_side&) = delete;
  side_by_side& operator=(const side_by_side&) = delete;

  // Every figure takes the window; throws what a figure threw.
  void feed(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      at_ = at;
      bytes_ = bytes;
      busy_ = threads_.size();
      ++round_;
    }
    wake_.notify_all();
    run_lane(0);
    for (std::size_t i = threads_.size() + 1; i < lanes_.size(); ++i) run_lane(i);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return busy_ == 0; });
    }
    for (std::exception_ptr& failure : failures_) {
      if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
  }

 private:
  void work(std::size_t index) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this, seen] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
      }
      run_lane(index);
      bool last = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        last = --busy_ == 0;
      }
      if (last) done_.notify_one();
    }
  }

  void run_lane(std::size_t index) {
    try {
      for (figure* one : lanes_[index]) one->feed(at_, bytes_);
    } catch (...) {
      failures_[index] = std::current_exception();
    }
  }

  std::vector<lane> lanes_;
  std::vector<std::exception_ptr> failures_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t round_ = 0;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::uint64_t at_ = 0;
  std::span<const std::uint8_t> bytes_;
};

// The four figures of one run of bytes.
struct run_figures {
  explicit run_figures(std::uint64_t skip)
      : crc(skip, std::nullopt),
        md5(skip, digest_kind::md5),
        sha1(skip, digest_kind::sha1),
        sha256(skip, digest_kind::sha256) {}

  hash_figures values(std::uint64_t size) {
    return {size, crc.crc(), md5.value(), sha1.value(), sha256.value()};
  }

  figure crc;
  figure md5;
  figure sha1;
  figure sha256;
};

// Whether the file is a disk image, found as the pass goes: by its length
// and first byte, then by a disk information block at one of the places its
// sides start, the place of a short last side included.
class image_test {
 public:
  image_test(std::uint64_t length, std::span<const std::uint8_t> front, const std::string& name)
      : name_(name) {
    if (length > kLargestImage.bytes) {
      why_not_ = "Not a disk image: " + shown(name) + " is over " + kLargestImage.text +
                 ", longer than an image can be";
      return;
    }
    try {
      geometry_ = inspect_image(static_cast<std::uint32_t>(length),
                                front.first(std::min<std::size_t>(front.size(), 1)), name);
    } catch (const error& refusal) {
      why_not_ = refusal.what();
    }
  }

  bool header_in() const { return geometry_ && geometry_->header_in; }

  // Looks at the side starts that lie in the window of `bytes` read from
  // `at`, whose first `length` bytes the pass takes.
  void look(std::uint64_t at, std::span<const std::uint8_t> bytes, std::size_t length) {
    if (!geometry_ || found_) return;
    while (next_side_ <= geometry_->side_count + 1) {
      const std::uint64_t start = side_start(next_side_, geometry_->header_in);
      if (start >= at + length) return;
      ++next_side_;
      if (starts_disk_side(bytes.subspan(static_cast<std::size_t>(start - at)))) {
        found_ = true;
        return;
      }
    }
  }

  // Why the file is no disk image, once the pass has looked at all of it.
  std::string why_not() const {
    if (!geometry_ || found_) return why_not_;
    return no_disk_side(name_, *geometry_).what();
  }

 private:
  const std::string& name_;
  std::optional<image_geometry> geometry_;
  std::string why_not_;
  std::int32_t next_side_ = 1;
  bool found_ = false;
};

std::string hex_digits(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
  }
  return text;
}

// The size and the four figures, each on a line of its own behind `prefix`.
void add_figures(std::string& text, const std::string& prefix, const hash_figures& figures,
                 const std::string& between = "") {
  text += prefix + "size: " + std::to_string(figures.size) + "\n" + between;
  text += prefix + "crc32: " + crc_text(figures.crc32) + "\n";
  text += prefix + "md5: " + hex_digits(figures.md5) + "\n";
  text += prefix + "sha1: " + hex_digits(figures.sha1) + "\n";
  text += prefix + "sha256: " + hex_digits(figures.sha256) + "\n";
}

}  // namespace

file_hashes hash_file(byte_source& file, const std::string& name) {
  const std::uint64_t length = file.size();
  std::span<const std::uint8_t> bytes = file.read(0, kWindow + kMarkOverlap);
  image_test image(length, bytes, name);

  // A header is left out of the second run; where the file turns out to be
  // no image after all, that run is not used.
  run_figures whole(0);
  std::optional<run_figures> headerless;
  std::vector<lane> lanes = {{&whole.md5}, {&whole.sha1, &whole.crc}, {&whole.sha256}};
  if (image.header_in()) {
    headerless.emplace(kImageHeaderLength);
    lanes.push_back({&headerless->md5});
    lanes.push_back({&headerless->sha1, &headerless->crc});
    lanes.push_back({&headerless->sha256});
  }
  {
    // A file of one window is done before threads would have started.
    side_by_side pass(std::move(lanes), length > kWindow);
    for (std::uint64_t at = 0; at < length; at += kWindow) {
      if (at > 0) bytes = file.read(at, kWindow + kMarkOverlap);
      const std::size_t taken = std::min(kWindow, bytes.size());
      if (taken == 0) throw shrank(name);
      pass.feed(at, bytes.first(taken));
      image.look(at, bytes, taken);
    }
  }

  file_hashes hashes;
  hashes.not_an_image = image.why_not();
  hashes.whole = whole.values(length);
  hashes.header = headerless && hashes.not_an_image.empty();
  hashes.headerless =
      hashes.header ? headerless->values(length - kImageHeaderLength) : hashes.whole;
  return hashes;
}

std::string describe_hashes(const file_hashes& hashes, const std::string& name) {
  const char* header =
      hashes.header                 ? "header: yes (16 bytes, left out of the headerless figures)\n"
      : hashes.not_an_image.empty() ? "header: no (the headerless figures are the whole file's)\n"
                                    : "header: no (not a disk image; the headerless figures are "
                                      "the whole file's)\n";
  std::string text = "file: " + shown(name) + "\n";
  add_figures(text, "", hashes.whole, header);
  add_figures(text, "headerless-", hashes.headerless);
  text += "\n";
  return text;
}

}  // namespace fds
