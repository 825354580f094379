#include "disk_format/load_ranges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_words.h"

namespace fds {
namespace {

// The pairs of files loaded at boot named on a side; the rest are counted.
constexpr std::uint64_t kPairsNamedPerSide = 64;

enum class memory { cpu, ppu };

// The memory a file of kind `kind` loads into; nothing for a kind the BIOS
// does not define.
std::optional<memory> memory_of(std::uint8_t kind) {
  if (kind == 0) return memory::cpu;
  if (kind == 1 || kind == 2) return memory::ppu;
  return std::nullopt;
}

const char* kind_word(std::uint8_t kind) { return kind == 0 ? "PRG" : kind == 1 ? "CHR" : "VRAM"; }

// A load range, from its first byte to one past its last.
struct range {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  bool meets(const range& other) const {
    return first < end && other.first < other.end && first < other.end && other.first < end;
  }
};

range range_of(const file_layout& file, std::uint16_t size) {
  return {file.load_address, std::uint32_t{file.load_address} + size};
}

// "0000-3fff"
std::string range_text(const range& r) {
  return address_text(r.first) + "-" + address_text(r.end - 1);
}

// "file 2 (LUNIX, PRG at 8000)"
std::string file_text(std::uint32_t index, const file_layout& file) {
  return "file " + hex_text(index).str() + " " +
         fds::file_text(std::span<const std::uint8_t>(file.name), kind_word(file.kind),
                        file.load_address);
}

bool loads_at_boot(const file_layout& file, std::uint8_t boot_file_code) {
  return file.file_id <= boot_file_code;
}

// A file loaded at boot, as the look at its pairs needs it.
struct boot_file {
  std::uint32_t index;
  range before, after;  // after holds bytes, and holds before
  bool grows;
};

// The pairs of a side's files of one memory, all loaded at boot, whose load
// ranges meet once grown but did not before: a pair is named where one of
// them grows into the other. A range only grows at its end, so with the
// files sorted once by where they load, those a file starting at or before
// them runs into anew are those starting in what it grew by (and, where
// either held no bytes before, any it reaches): a run of the sorted order.
// Their count, and whether a file is in any, come from one sweep.
class boot_pairs {
 public:
  explicit boot_pairs(std::span<const boot_file> files) : in_pair_(files.size()) {
    const std::size_t n = files.size();
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t k = 0; k < n; ++k) order[k] = k;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
      return files[a].after.first != files[b].after.first
                 ? files[a].after.first < files[b].after.first
                 : a < b;
    };
    // Files are often in the order they load in already.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      std::sort(order.begin(), order.end(), before);
    }
    std::vector<std::uint32_t> starts(n);
    // empties_before[p]: the files before place p of the order that held no
    // bytes before.
    std::vector<std::uint32_t> empties_before(n + 1, 0);
    for (std::size_t p = 0; p < n; ++p) {
      const boot_file& file = files[order[p]];
      starts[p] = file.after.first;
      empties_before[p + 1] = empties_before[p] + (empty(file) ? 1 : 0);
    }
    const auto place_of = [&](std::uint32_t address) {
      return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), address) -
                                      starts.begin());
    };
    // covered[p]: how many files earlier in the order run into the file at
    // place p anew where it held bytes before, as differences.
    std::vector<std::int32_t> covered(n + 1, 0);
    std::uint32_t latest_end = 0;  // of the files so far that held bytes before
    for (std::size_t p = 0; p < n; ++p) {
      const boot_file& file = files[order[p]];
      // The files behind it in the order it now meets: up to the first that
      // starts at or past its new end; anew, from the first that starts at or
      // past its old end, or all of them where it held no bytes before.
      const std::size_t reach = std::max(p + 1, place_of(file.after.end));
      const std::size_t anew =
          empty(file) ? p + 1 : std::min(reach, std::max(p + 1, place_of(file.before.end)));
      // Those between that held no bytes before: nothing met them then.
      const std::uint64_t empties = empties_before[anew] - empties_before[p + 1];
      const std::uint64_t found = (reach - anew) + empties;
      count_ += found;
      if (found > 0) in_pair_[order[p]] = true;
      covered[anew] += 1;
      covered[reach] -= 1;
      // One that held no bytes before is met anew by every earlier file that
      // reaches it; those that held bytes reach it where their old ranges did.
      if (empty(file) && p > 0 && latest_end > file.after.first) in_pair_[order[p]] = true;
      if (!empty(file)) latest_end = std::max(latest_end, file.before.end);
    }
    std::int32_t running = 0;
    for (std::size_t p = 0; p < n; ++p) {
      running += covered[p];
      if (running > 0) in_pair_[order[p]] = true;
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (in_pair_[k]) pairs_of_.push_back(files[k].index);
    }
  }

  // The pairs in all.
  std::uint64_t count() const { return count_; }
  // Whether the file of index `index` is in one.
  bool in_a_pair(std::uint32_t index) const {
    return std::binary_search(pairs_of_.begin(), pairs_of_.end(), index);
  }

 private:
  static bool empty(const boot_file& file) { return file.before.first >= file.before.end; }

  std::vector<bool> in_pair_;            // by place in the files given
  std::vector<std::uint32_t> pairs_of_;  // indexes of files in a pair, in order
  std::uint64_t count_ = 0;
};

}  // namespace

std::vector<load_warning> load_range_warnings(std::int32_t side, std::uint8_t boot_file_code,
                                              std::span<const file_layout> files,
                                              std::span<const std::uint16_t> new_sizes) {
  std::vector<load_warning> warnings;
  const std::size_t count = std::min(files.size(), new_sizes.size());
  const auto grows = [&](std::size_t i) {
    return !files[i].in_free_space() && new_sizes[i] > files[i].stored_size &&
           memory_of(files[i].kind);
  };
  // The files a grown one may run into, of each memory, in index order; a
  // file that holds no bytes once grown meets none.
  std::vector<boot_file> at_boot[2];
  at_boot[0].reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const file_layout& other = files[j];
    const std::optional<memory> where = memory_of(other.kind);
    if (other.in_free_space() || !where || !loads_at_boot(other, boot_file_code)) continue;
    const range after = range_of(other, std::max(new_sizes[j], other.stored_size));
    if (after.first >= after.end) continue;
    at_boot[where == memory::cpu ? 0 : 1].push_back(
        {static_cast<std::uint32_t>(j), range_of(other, other.stored_size), after, grows(j)});
  }
  const boot_pairs pairs[2] = {boot_pairs(at_boot[0]), boot_pairs(at_boot[1])};
  const std::string side_text = "side " + hex_text(static_cast<std::uint32_t>(side)).str() + ", ";
  std::uint64_t named = 0;  // pairs put into words
  for (std::size_t i = 0; i < count; ++i) {
    if (!grows(i)) continue;
    const file_layout& file = files[i];
    const auto index = static_cast<std::uint32_t>(i);
    const range before = range_of(file, file.stored_size);
    const range after = range_of(file, new_sizes[i]);
    // Put into words only for a warning: most grown files have none.
    const auto grown = [&] {
      return side_text + file_text(index, file) + " grows to " + hex_and_decimal(new_sizes[i]) +
             " bytes: its load range " + range_text(after) + " now reaches ";
    };
    const memory where = *memory_of(file.kind);
    const std::uint32_t limit = where == memory::cpu ? kProgramLoadEnd : kPpuLoadEnd;
    if (after.end > limit && before.end <= limit) {
      warnings.push_back(
          {index,
           where == memory::cpu ? load_case::past_program_memory : load_case::past_ppu_memory,
           grown() + (where == memory::cpu
                          ? "past dfff: e000-ffff is the BIOS ROM, which a load cannot write"
                          : "past 3fff, the end of the PPU's memory")});
    }
    if (!loads_at_boot(file, boot_file_code) || named >= kPairsNamedPerSide) continue;
    const boot_pairs& found = pairs[where == memory::cpu ? 0 : 1];
    if (!found.in_a_pair(index)) continue;
    for (const boot_file& other : at_boot[where == memory::cpu ? 0 : 1]) {
      const std::uint32_t j = other.index;
      if (j == index) continue;
      // A pair of files that both grow into each other is named once.
      if (j < index && other.grows) continue;
      if (!after.meets(other.after) || before.meets(other.before)) continue;
      warnings.push_back(
          {index, load_case::over_boot_file,
           grown() + "into " + file_text(j, files[j]) + ", " + range_text(other.after) +
               "; both load at boot (IDs " + hex_text(file.file_id).str() + " and " +
               hex_text(files[j].file_id).str() + ", at or below the boot file code " +
               hex_text(boot_file_code).str() + ")"});
      if (++named == kPairsNamedPerSide) break;
    }
  }
  const std::uint64_t in_all = pairs[0].count() + pairs[1].count();
  if (in_all > named) {
    warnings.push_back(
        {static_cast<std::uint32_t>(count), load_case::more_over_boot_files,
         "side " + hex_text(static_cast<std::uint32_t>(side)).str() + ": and " +
             counted(in_all - named, "more grown file reaching into a file loaded at boot with it",
                     "more grown files reaching into a file loaded at boot with them") +
             ", not shown"});
  }
  return warnings;
}

}  // namespace fds
