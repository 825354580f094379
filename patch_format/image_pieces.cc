#include "patch_format/image_pieces.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace fds {
namespace {

// How many pieces a copy is followed through at most as it is added, to
// point it at bytes directly where it can.
constexpr int kFollowedWhenAdded = 16;

// Collects what write() gives into one run.
class joined_sink : public image_sink {
 public:
  explicit joined_sink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void write(std::span<const image_run> runs) override {
    for (const image_run& run : runs)
      bytes_.insert(bytes_.end(), run.bytes.begin(), run.bytes.end());
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::size_t image_pieces::piece_at(std::uint64_t at) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                      [](std::uint64_t a, const piece& p) { return a < p.start; });
  return static_cast<std::size_t>(after - pieces_.begin() - 1);
}

void image_pieces::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const bool goes_on = !pieces_.empty() && pieces_.back().bytes != nullptr &&
                       pieces_.back().bytes + length_of(pieces_.size() - 1) == bytes.data();
  // Where the last piece's bytes end: the same piece, longer.
  if (!goes_on) pieces_.push_back({size_, bytes.data(), 0});
  size_ += bytes.size();
}

void image_pieces::repeat(std::uint64_t from, std::uint64_t length) {
  if (length == 0) return;
  std::uint64_t distance = size_ - from;
  if (length <= distance) {
    // Bytes that lie in one piece are added as that piece's: through a few
    // copies back to bytes, where they lead there.
    for (int i = 0; i < kFollowedWhenAdded; ++i) {
      const std::size_t index = piece_at(from);
      const piece& p = pieces_[index];
      const std::uint64_t offset = from - p.start;
      if (offset + length > length_of(index)) break;
      if (p.bytes != nullptr) {
        append({p.bytes + offset, static_cast<std::size_t>(length)});
        return;
      }
      // Within one period of that copy: the bytes it repeats.
      const std::uint64_t in_period = offset % p.distance;
      if (in_period + length > p.distance) break;
      from = p.start - p.distance + in_period;
    }
  }
  distance = size_ - from;
  const bool goes_on =
      !pieces_.empty() && pieces_.back().bytes == nullptr && pieces_.back().distance == distance;
  // A copy from as far behind as the last: the same piece, longer.
  if (!goes_on) pieces_.push_back({size_, nullptr, distance});
  size_ += length;
}

// Makes the image in order and writes it out a quarter of the window at a
// time: bytes of a piece from where they lie, what copies make from a ring
// of `window` bytes, which holds every byte a copy may take from it.
class image_pieces::writer {
 public:
  writer(const image_pieces& image, image_sink& out, const std::function<error()>& too_long,
         std::size_t window)
      : image_(image),
        out_(out),
        too_long_(too_long),
        window_(ring_length(window, image.size_)),
        run_(window_ / 4),
        // Left unset, as make_unique_for_overwrite would leave it (which the
        // page's C++ library lacks): every byte is written before it is read.
        ring_(new std::uint8_t[window_]),
        steps_left_(image.size_ + 16 * std::uint64_t{image.pieces_.size()} + (1u << 20)) {}

  // A small image needs no more ring than twice its length, in which every
  // copy comes from close behind.
  static std::size_t ring_length(std::size_t window, std::uint64_t size) {
    return size >= window / 2
               ? window
               : std::max<std::size_t>(16, std::bit_ceil(static_cast<std::size_t>(2 * size)));
  }

  void write() {
    const std::vector<piece>& pieces = image_.pieces_;
    // From piece i on, the first byte a copy made in the ring takes from
    // behind it: only bytes of pieces from there on go into the ring too.
    std::vector<std::uint64_t> taken_from(pieces.size() + 1, image_.size_);
    for (std::size_t i = pieces.size(); i-- > 0;) {
      taken_from[i] = taken_from[i + 1];
      if (near(pieces[i])) {
        taken_from[i] = std::min(taken_from[i], pieces[i].start - pieces[i].distance);
      }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const piece& p = pieces[i];
      const std::uint64_t length = image_.length_of(i);
      if (p.bytes != nullptr) {
        const std::uint64_t kept = taken_from[i + 1];
        put_lasting(p.bytes, length, kept > p.start ? kept - p.start : 0);
      } else if (near(p)) {
        copy_near(p.distance, p.start - p.distance, length);
      } else {
        // From far behind: one period at a time, each followed to its bytes.
        for (std::uint64_t done = 0; done < length;) {
          const std::uint64_t in_period = done % p.distance;
          const std::uint64_t taken = std::min(length - done, p.distance - in_period);
          follow(p.start - p.distance + in_period, taken);
          done += taken;
        }
      }
    }
    flush();
    out_.end();
  }

 private:
  // A copy made in the ring from the bytes it holds.
  bool near(const piece& p) const { return p.bytes == nullptr && p.distance <= window_ - run_; }

  // What is made and not yet written: bytes where they lie, or, where
  // `lasting` is nullptr, in the ring.
  struct unwritten {
    const std::uint8_t* lasting;
    std::uint64_t length;
  };
  static constexpr std::size_t kMostUnwritten = 64;

  // Room for `length` bytes, at most a run: what is made goes out first
  // where they would make more than a run unwritten. The ring then holds
  // every byte it was given from made_ + length - window_ on.
  void room(std::uint64_t length) {
    if (made_ + length - written_ > run_ || unwritten_.size() == kMostUnwritten) flush();
  }

  void add_unwritten(const std::uint8_t* lasting, std::uint64_t length) {
    if (!unwritten_.empty()) {
      unwritten& last = unwritten_.back();
      if ((lasting == nullptr && last.lasting == nullptr) ||
          (lasting != nullptr && last.lasting != nullptr &&
           last.lasting + last.length == lasting)) {
        last.length += length;
        made_ += length;
        return;
      }
    }
    unwritten_.push_back({lasting, length});
    made_ += length;
  }

  void flush() {
    if (made_ == written_) return;
    runs_.clear();
    std::uint64_t at = written_;
    for (const unwritten& u : unwritten_) {
      if (u.lasting != nullptr) {
        runs_.push_back({{u.lasting, static_cast<std::size_t>(u.length)}, true});
      } else {
        const std::size_t start = ring_at(at);
        const auto length = static_cast<std::size_t>(u.length);
        const std::size_t first = std::min(length, window_ - start);
        runs_.push_back({{ring_.get() + start, first}, false});
        if (first < length) runs_.push_back({{ring_.get(), length - first}, false});
      }
      at += u.length;
    }
    out_.write(runs_);
    unwritten_.clear();
    written_ = made_;
  }

  std::size_t ring_at(std::uint64_t at) const {
    return static_cast<std::size_t>(at) & (window_ - 1);
  }

  // Copies `length` bytes into the ring at image offset `at`.
  void into_ring(std::uint64_t at, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
      const std::size_t start = ring_at(at + done);
      const std::size_t part = std::min(length - done, window_ - start);
      std::memcpy(ring_.get() + start, bytes + done, part);
      done += part;
    }
  }

  // Adds `length` bytes that lie at `bytes` as long as the image does, the
  // ones from `kept` on copied into the ring too.
  void put_lasting(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t kept) {
    for (std::uint64_t done = 0; done < length;) {
      const std::size_t taken =
          static_cast<std::size_t>(std::min<std::uint64_t>(length - done, run_));
      room(taken);
      if (done + taken > kept) {
        const std::uint64_t from = std::max(done, kept);
        into_ring(made_ + (from - done), bytes + from,
                  static_cast<std::size_t>(done + taken - from));
      }
      add_unwritten(bytes + done, taken);
      done += taken;
    }
  }

  // Adds `length` bytes through the ring.
  void put(const std::uint8_t* bytes, std::uint64_t length) {
    while (length > 0) {
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, run_));
      room(taken);
      into_ring(made_, bytes, taken);
      add_unwritten(nullptr, taken);
      bytes += taken;
      length -= taken;
    }
  }

  // Adds `length` bytes from the ring at `from`, which lies at least
  // `length` bytes before what is made, after room() for them.
  void copy_in_ring(std::uint64_t from, std::size_t length) {
    while (length > 0) {
      const std::size_t source = ring_at(from);
      const std::size_t target = ring_at(made_);
      const std::size_t part = std::min({length, window_ - source, window_ - target});
      std::memmove(ring_.get() + target, ring_.get() + source, part);
      add_unwritten(nullptr, part);
      from += part;
      length -= part;
    }
  }

  // Adds `length` bytes, each the one `distance` before it, the first one
  // repeating the byte at `first`; the ring holds what they repeat.
  void copy_near(std::uint64_t distance, std::uint64_t first, std::uint64_t length) {
    while (length > 0) {
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, run_));
      room(taken);
      for (std::size_t done = 0; done < taken;) {
        // Whole periods behind, as many as the ring holds: what a short
        // period makes is copied in ever longer runs.
        const std::uint64_t behind = std::min<std::uint64_t>(made_ - first, window_ - run_);
        const std::uint64_t back = behind - behind % distance;
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(taken - done, back));
        copy_in_ring(made_ - back, part);
        done += part;
      }
      length -= taken;
    }
  }

  // Adds the image's `length` bytes from `from`, all of them made before:
  // from the ring where it holds them, or else followed through the pieces
  // that made them, a span at a time on a stack of its own.
  void follow(std::uint64_t from, std::uint64_t length) {
    stack_.clear();
    stack_.push_back({from, length});
    while (!stack_.empty()) {
      const span_of_image s = stack_.back();
      stack_.pop_back();
      if (steps_left_-- == 0) throw too_long_();
      const std::size_t index = image_.piece_at(s.from);
      const piece& p = image_.pieces_[index];
      const std::uint64_t offset = s.from - p.start;
      std::uint64_t part = std::min(s.length, image_.length_of(index) - offset);
      if (p.bytes != nullptr) {
        put(p.bytes + offset, part);
        if (s.length > part) stack_.push_back({s.from + part, s.length - part});
        continue;
      }
      // What a copy made is in the ring, where it still holds it.
      const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(part, run_));
      room(taken);
      if (s.from + window_ >= made_ + taken) {
        copy_in_ring(s.from, taken);
        if (s.length > taken) stack_.push_back({s.from + taken, s.length - taken});
        continue;
      }
      // A copy: within one period of it, the bytes it repeats.
      const std::uint64_t in_period = offset % p.distance;
      part = std::min(part, p.distance - in_period);
      if (s.length > part) stack_.push_back({s.from + part, s.length - part});
      stack_.push_back({p.start - p.distance + in_period, part});
    }
  }

  struct span_of_image {
    std::uint64_t from;
    std::uint64_t length;
  };

  const image_pieces& image_;
  image_sink& out_;
  const std::function<error()>& too_long_;
  const std::size_t window_;
  const std::size_t run_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::uint64_t made_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t steps_left_;
  std::vector<span_of_image> stack_;
  std::vector<unwritten> unwritten_;
  std::vector<image_run> runs_;
};

void image_pieces::write(image_sink& out, const std::function<error()>& too_long,
                         std::size_t window) const {
  writer(*this, out, too_long, window).write();
}

std::vector<std::uint8_t> image_pieces::joined(const std::function<error()>& too_long,
                                               std::size_t window) const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size_));
  joined_sink sink(bytes);
  write(sink, too_long, window);
  return bytes;
}

}  // namespace fds
