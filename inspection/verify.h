// Whether a copy is an expansion of an original as the expander writes one:
// the image header as the expander builds it, or none (the expander's
// --header and --no-header); every side 65500 bytes at its place; per counted
// file the same header block but for its size field, a size at least the
// stored one, the same data followed only by zero bytes, data block code 04;
// the files behind the counted ones unchanged behind them; and zero bytes
// after.
//
// With new contents for edited files (what expander --files puts in), such a
// file must hold its new contents followed by zero bytes, and its size field
// must be the larger of its stored size and the new contents' length;
// everything else is as in a plain expansion.
//
// Every side is walked to its end, following the copy's own size fields, so
// that every file that differs is found; a side is left only where the copy's
// layout can no longer be followed (a file that runs past the side's end, a
// header block that is not there, another file count).
#ifndef INSPECTION_VERIFY_H_
#define INSPECTION_VERIFY_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"

namespace fds {

// What the copy holds for one counted file, as far as the walk read it.
struct verified_file {
  std::int32_t side = 0;
  std::uint32_t index = 0;
  std::array<std::uint8_t, kFileNameLength> name{};  // the original's name field
  std::uint32_t from = 0;                            // its stored size in the original
  std::uint32_t to = 0;                              // its size field in the copy
  // The copy holds the original's data, followed only by zero bytes.
  bool data_kept = false;
  bool contents_given = false;
  // New contents were given, and the copy holds them as the expander writes
  // them.
  bool as_given = false;
  // A difference in its header block, size or data.
  bool differs = false;
};

// What a side rebuilt from its manifest takes from the folder: each of the
// original's counted files that it keeps with new contents (its sizes, and
// whether its data is the original's followed only by zero bytes), and how
// many files it adds.
struct rebuilt_contents {
  std::vector<verified_file> files;
  std::uint64_t added = 0;
};

// The new contents of edited files, as expander --files takes them.
class edited_contents {
 public:
  virtual ~edited_contents() = default;

  // The original has `side_count` sides: said once, before any side.
  virtual void begin_image(std::int32_t side_count) { static_cast<void>(side_count); }

  // Side `side` comes next: its walk in the original gave `layout` over
  // `side_bytes`, which stay valid until the next side begins. Said before
  // its files are asked about. May throw fds::error.
  virtual void begin_side(std::int32_t side, const side_layout& layout,
                          std::span<const std::uint8_t> side_bytes) {
    static_cast<void>(side);
    static_cast<void>(layout);
    static_cast<void>(side_bytes);
  }

  // Side `side` as rebuilt from its manifest (disk_format/side_rebuild.h),
  // which the copy's side must hold byte for byte, or nothing when it is
  // expanded file by file. Asked once its side begins; valid until the next.
  virtual std::optional<std::span<const std::uint8_t>> rebuilt_side(std::int32_t side) {
    static_cast<void>(side);
    return std::nullopt;
  }

  // What side `side`'s rebuild takes from the folder, asked once its
  // rebuilt side is given.
  virtual rebuilt_contents rebuilt_files(std::int32_t side) {
    static_cast<void>(side);
    return {};
  }

  // The new contents of counted file `index` of side `side`, or nothing when
  // the file keeps its own. Asked for every counted file of the original,
  // side by side in order and file by file within a side, so an
  // implementation may hold one side at a time: the bytes it gives must stay
  // valid until it is asked about another side. May throw fds::error.
  virtual std::optional<std::span<const std::uint8_t>> contents(std::int32_t side,
                                                                std::uint32_t index) = 0;
};

struct difference {
  std::int32_t side = 0;  // 0: the image as a whole (its length, its header)
  std::string what;
  // Where in each file; nothing for the original where the copy is compared
  // with new contents instead.
  std::optional<std::uint64_t> original_offset;
  std::uint64_t copy_offset = 0;
  // The copy's side cannot be followed past it: the rest of the side is not
  // compared.
  bool ends_side = false;
};

// How many differences one side had, shown or not.
struct side_differences {
  std::int32_t side = 0;
  std::uint64_t found = 0;
  std::uint64_t shown = 0;
};

struct verification {
  bool copy_has_header = false;
  bool contents_given = false;  // the walk compared edited files with new contents
  // Every side was compared to its end: the copy has the right length and no
  // side's layout was lost.
  bool compared_whole = true;
  std::vector<verified_file> files;         // every counted file the walk read
  std::vector<std::int32_t> rebuilt_sides;  // sides compared with their rebuild, in order
  std::vector<difference> differences;      // those shown, in the order found
  std::vector<side_differences> sides;      // every side with a difference, in order
  std::uint64_t differences_found = 0;      // all of them, shown or not
  std::uint64_t files_differing = 0;        // counted files with a difference
  std::uint64_t files_added = 0;            // by the sides rebuilt from their manifests

  bool faithful() const { return differences_found == 0; }
};

// How many differences a verification keeps to show: at most so many for one
// side, and so many in all.
inline constexpr std::size_t kDifferencesShownPerSide = 16;
inline constexpr std::size_t kDifferencesShown = 64;

// Throws fds::error when `original` is not an image the expander takes (too
// short, or a side that runs past its end); `name` names it. `edited`, when
// given, holds the new contents of edited files; what it throws passes
// through.
verification verify_expansion(byte_source& original, byte_source& copy, const std::string& name,
                              edited_contents* edited = nullptr);
verification verify_expansion(std::span<const std::uint8_t> original,
                              std::span<const std::uint8_t> copy, const std::string& name,
                              edited_contents* edited = nullptr);

}  // namespace fds

#endif  // INSPECTION_VERIFY_H_
