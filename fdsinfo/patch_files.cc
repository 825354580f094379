#include "fdsinfo/patch_files.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "common/crc32.h"
#include "common/error.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "fdsinfo/held_file.h"
#include "fdsinfo/output_file.h"
#include "patch_format/patch.h"

namespace fds {
namespace {

// The CRC-32 of bytes in pieces, taken in parts on threads of their own
// while the caller goes on, and the parts' values joined; value() waits for
// them. A part is at least 4 MiB, so that a small image takes one thread.
class crc_on_threads {
 public:
  explicit crc_on_threads(std::span<const std::uint8_t> bytes)
      : whole_(bytes), pieces_(&whole_, 1) {
    start();
  }
  explicit crc_on_threads(byte_pieces pieces) : pieces_(pieces) { start(); }
  crc_on_threads(const crc_on_threads&) = delete;
  crc_on_threads& operator=(const crc_on_threads&) = delete;

  std::uint32_t value() {
    threads_.clear();  // joins them
    std::uint32_t joined = parts_.front().crc;
    for (std::size_t i = 1; i < parts_.size(); ++i) {
      joined = crc32_joined(joined, parts_[i].crc, parts_[i].length);
    }
    return joined;
  }

 private:
  static constexpr std::uint64_t kLeastPart = std::uint64_t{4} << 20;

  // A part: from its first piece and the offset in it, so many bytes.
  struct part {
    std::size_t piece = 0;
    std::size_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
  };

  void start() {
    std::uint64_t total = 0;
    for (const auto piece : pieces_) total += piece.size();
    const std::uint64_t most = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const std::uint64_t count = std::clamp<std::uint64_t>(total / kLeastPart, 1, most);
    parts_.resize(static_cast<std::size_t>(count));
    // Each part's start, found in one walk over the pieces.
    std::size_t piece = 0;
    std::uint64_t piece_start = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t from = total * i / count;
      while (piece < pieces_.size() && piece_start + pieces_[piece].size() <= from) {
        piece_start += pieces_[piece++].size();
      }
      part& p = parts_[static_cast<std::size_t>(i)];
      p.piece = piece;
      p.offset = static_cast<std::size_t>(from - piece_start);
      p.length = total * (i + 1) / count - from;
    }
    for (part& p : parts_) {
      try {
        threads_.emplace_back([this, &p] { take(p); });
      } catch (const std::system_error&) {
        take(p);  // no thread to be had: taken here
      }
    }
  }

  void take(part& p) const {
    crc32 crc;
    std::size_t piece = p.piece;
    std::size_t offset = p.offset;
    for (std::uint64_t left = p.length; left > 0; ++piece, offset = 0) {
      const std::size_t taken =
          static_cast<std::size_t>(std::min<std::uint64_t>(pieces_[piece].size() - offset, left));
      crc.add(pieces_[piece].subspan(offset, taken));
      left -= taken;
    }
    p.crc = crc.value();
  }

  std::span<const std::uint8_t> whole_;
  byte_pieces pieces_;
  std::vector<part> parts_;
  std::vector<std::jthread> threads_;
};

bool is_patch(byte_source& file) { return format_by_contents(file.read(0, 5)).has_value(); }

}  // namespace

made_patch write_patch(const std::string& original_name, const std::string& copy_name,
                       const std::string& patch_name) {
  const named_input original_input{"the original", original_name};
  const named_input copy_input{"the copy", copy_name};
  output_file out(patch_name, "the patch", {original_input, copy_input},
                  {"PATCH", "patch", is_patch});
  const held_file original(original_name, original_input.role);
  const held_file copy(copy_name, copy_input.role);
  made_patch made;
  made.format = *format_by_name(patch_name);
  std::vector<std::uint8_t> patch;
  if (made.format == patch_format::bps) {
    // Each image's CRC-32 on threads of its own while the actions are made.
    crc_on_threads original_crc(original.bytes());
    crc_on_threads copy_crc(copy.bytes());
    patch = make_patch(made.format, original.bytes(), copy.bytes(), copy_name, [&] {
      return image_checksums{original_crc.value(), copy_crc.value()};
    });
  } else {
    patch = make_patch(made.format, original.bytes(), copy.bytes(), copy_name, nullptr);
  }
  out.write(patch);
  out.commit([&] {
    original.check_unchanged();
    copy.check_unchanged();
  });
  made.size = patch.size();
  return made;
}

std::uint64_t write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name) {
  const named_input patch_input{"the patch", patch_name};
  const named_input original_input{"the original", original_name};
  output_file out(copy_name, "the copy", {patch_input, original_input},
                  {"COPY", "disk image", is_disk_image});
  const held_file patch(patch_name, patch_input.role);
  const held_file original(original_name, original_input.role);
  // The original's CRC-32 while the patch is applied, the image's while it
  // is written; it takes its name only once both are checked.
  std::optional<crc_on_threads> original_crc;
  if (format_by_contents(patch.bytes()) == patch_format::bps)
    original_crc.emplace(original.bytes());
  const auto original_value = [&] {
    return original_crc ? original_crc->value() : crc32_of(original.bytes());
  };
  // A BPS patch's image is pieces of the patch and the original, written
  // from where they lie: it is never made whole in memory.
  const applied_patch applied =
      run_patch(patch.bytes(), original.bytes(), patch_name, original_name, original_value);
  std::optional<crc_on_threads> image_crc;
  if (applied.bps) image_crc.emplace(applied.image.pieces());
  out.write(applied.image.pieces());
  out.commit([&] {
    if (image_crc) {
      check_applied(applied, original.bytes(), original_value(), image_crc->value(), patch_name,
                    original_name);
    }
    patch.check_unchanged();
    original.check_unchanged();
  });
  return applied.image.size();
}

}  // namespace fds
