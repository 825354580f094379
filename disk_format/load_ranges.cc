#include "disk_format/load_ranges.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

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

std::string address_text(std::uint32_t address) {
  std::string text = hex_text(address).str();
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// "0000-3fff"
std::string range_text(const range& r) {
  return address_text(r.first) + "-" + address_text(r.end - 1);
}

// "file 2 (LUNIX, PRG at 8000)"
std::string file_text(std::uint32_t index, const file_layout& file) {
  std::string name(file.name.begin(), file.name.end());
  name.erase(name.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return "file " + hex_text(index).str() + " (" + shown(name) + ", " + kind_word(file.kind) +
         " at " + address_text(file.load_address) + ")";
}

bool loads_at_boot(const file_layout& file, std::uint8_t boot_file_code) {
  return file.file_id <= boot_file_code;
}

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
  // The files a grown one may run into, of each memory: every pair of a
  // side's files loaded at boot is looked at, so what the look needs is
  // gathered once.
  struct boot_file {
    std::uint32_t index;
    range before, after;
    bool grows;
  };
  std::vector<boot_file> at_boot[2];
  for (std::size_t j = 0; j < count; ++j) {
    const file_layout& other = files[j];
    const std::optional<memory> where = memory_of(other.kind);
    if (other.in_free_space() || !where || !loads_at_boot(other, boot_file_code)) continue;
    at_boot[where == memory::cpu ? 0 : 1].push_back({static_cast<std::uint32_t>(j),
                                                     range_of(other, other.stored_size),
                                                     range_of(other, new_sizes[j]), grows(j)});
  }
  // Where every one of them overlaps every range that starts before the
  // latest start and ends after the earliest end, as a side of files that
  // all load to one place does: a file whose range is such overlapped them
  // all before, and runs into none anew.
  struct overlap {
    std::uint32_t latest_first = 0, earliest_end = UINT32_MAX;
    bool all_hold_bytes = true;
  } overlaps[2];
  for (int m = 0; m < 2; ++m) {
    for (const boot_file& other : at_boot[m]) {
      overlaps[m].latest_first = std::max(overlaps[m].latest_first, other.before.first);
      overlaps[m].earliest_end = std::min(overlaps[m].earliest_end, other.before.end);
      overlaps[m].all_hold_bytes =
          overlaps[m].all_hold_bytes && other.before.first < other.before.end;
    }
  }
  const std::string side_text = "side " + hex_text(static_cast<std::uint32_t>(side)).str() + ", ";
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
    if (!loads_at_boot(file, boot_file_code)) continue;
    const overlap& all = overlaps[where == memory::cpu ? 0 : 1];
    if (all.all_hold_bytes && before.first < before.end && before.first < all.earliest_end &&
        all.latest_first < before.end) {
      continue;
    }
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
    }
  }
  return warnings;
}

}  // namespace fds
