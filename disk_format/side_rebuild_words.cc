// The rebuild's sentences: what a rebuilt side changed, for the run's line
// about it, and the refusal of one that does not fit.
#include <algorithm>
#include <utility>
#include <vector>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_words.h"
#include "disk_format/side_rebuild.h"

namespace fds {

// Compares the plan with the stored side: counts the lines by what became of their files, then
// joins the counts that are not zero into one sentence. side_bytes must be the bytes layout was
// read from, since the stored headers are looked up in them by offset.
std::string rebuild_summary(const side_rebuild& rebuilt, const side_layout& layout,
                            std::span<const std::uint8_t> side_bytes) {
  // Stops at the first file read from free space, so an entry that only a surplus file count
  // brings in is not reported as removed.
  std::size_t held = 0;
  while (held < layout.files.size() && !layout.files[held].in_free_space()) ++held;
  std::size_t added = 0;
  std::size_t retagged = 0;
  std::vector<std::uint32_t> kept;  // the held files' indices, in the order of their lines
  for (const rebuilt_file& file : rebuilt.files) {
    if (!file.held) {
      ++added;
      continue;
    }
    kept.push_back(*file.held);
    const file_layout& stored = layout.files[*file.held];
    const auto from = side_bytes.begin() + stored.header_offset;
    // The range ends before the size field and the kind is compared separately, so a file that
    // only got a new size does not count as retagged.
    if (!std::equal(file.header.begin() + kFileIdOffset, file.header.begin() + kFileSizeOffset,
                    from + kFileIdOffset) ||
        file.kind() != from[kFileKindOffset]) {
      ++retagged;
    }
  }
  // The files that stay in their order are the longest run of lines, not
  // necessarily next to each other, whose indices rise: the others moved.
  std::vector<std::size_t> rising(kept.size(), 1);
  std::size_t longest = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // rising[i] is the length of the longest rising run that ends at i. For kept 1, 2, 0 the
      // lengths are 1, 2, 1, so longest is 2 and one file moved; for 2, 1, 0 it is 1 and two
      // moved.
      if (kept[j] < kept[i]) rising[i] = std::max(rising[i], rising[j] + 1);
    }
    longest = std::max(longest, rising[i]);
  }
  // Unsigned, so it relies on kept never outnumbering held: each line must hold a different stored
  // file from before the free space.
  const std::size_t removed = held - kept.size();
  const std::pair<std::size_t, const char*> files[] = {{added, "added"},
                                                       {removed, "removed"},
                                                       {kept.size() - longest, "moved"},
                                                       {retagged, "retagged"}};
  std::vector<std::string> parts;
  for (const auto& [count, what] : files) {
    if (count == 0) continue;
    // "1 file added, 2 moved": the first names the files.
    parts.push_back((parts.empty() ? counted(count, "file", "files") : count_text(count)) + " " +
                    what);
  }
  if (rebuilt.boot_file_code != layout.boot_file_code) {
    parts.push_back("the boot file code now " + hex_text(rebuilt.boot_file_code).str());
  }
  // The count expected when the stored surplus is kept, capped at what one byte holds. With 3
  // files held, a stored count of 4 and one file added it is 4 + 1 = 5, and only another count is
  // mentioned.
  const std::size_t follows =
      std::min<std::size_t>(rebuilt.files.size() + (layout.file_count - held), 0xFF);
  if (rebuilt.file_count != follows) {
    parts.push_back("the file count now " + hex_text(rebuilt.file_count).str());
  }
  std::string text = "Side " + hex_text(static_cast<std::uint32_t>(rebuilt.side)).str() +
                     " rebuilt from " + shown(rebuilt.manifest_path);
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? ": " : ", ") + parts[i];
  return text;
}

error rebuild_overflow(const side_rebuild& rebuilt, std::span<const side_room> others) {
  // Signed, to compare with the other sides' room.
  const std::int64_t over = static_cast<std::int64_t>(rebuilt.content_length) - kSideLength;
  std::string text = "Side " + hex_text(static_cast<std::uint32_t>(rebuilt.side)).str() +
                     " does not fit: the files " + shown(rebuilt.manifest_path) + " lists need " +
                     hex_and_decimal(over) + " bytes more than a side holds, " +
                     hex_and_decimal(kSideLength) + " bytes, ";
  const auto line =
      std::find_if(rebuilt.files.begin(), rebuilt.files.end(), [&](const rebuilt_file& file) {
        // Without an overflow line nothing matches, and the text blames the bytes behind the files
        // instead.
        return rebuilt.overflow_line && file.line == *rebuilt.overflow_line;
      });
  if (line != rebuilt.files.end()) {
    text += "from line " + std::to_string(line->line) + " on " +
            file_text(std::span(line->header).subspan(kFileNameOffset, kFileNameLength),
                      kind_text(line->kind()), line->load_address());
  } else {
    text += "with the bytes behind them it carries";
  }
  std::vector<std::int32_t> roomy;
  for (const side_room& other : others) {
    // Room equal to the excess is enough; the side itself is never suggested.
    if (other.side != rebuilt.side && other.room >= over) roomy.push_back(other.side);
  }
  if (roomy.empty()) return error(text + "; no other side has that much room");
  constexpr std::size_t kMostNamed = 8;
  std::string sides;
  for (std::size_t i = 0; i < roomy.size() && i < kMostNamed; ++i) {
    // "and" goes before the last side only when all are named. Ten roomy sides give eight numbers
    // parted by commas, then " and 2 more".
    if (i > 0)
      sides += i + 1 == std::min(roomy.size(), kMostNamed) && roomy.size() <= kMostNamed ? " and "
                                                                                         : ", ";
    sides += hex_text(static_cast<std::uint32_t>(roomy[i])).str();
  }
  if (roomy.size() > kMostNamed) {
    sides += " and " + count_text(roomy.size() - kMostNamed) + " more";
  }
  return error(text + (roomy.size() == 1 ? "; side " + sides + " has that much room"
                                         : "; sides " + sides + " have that much room"));
}

}  // namespace fds
