// The load-range warnings of grown files, against a plain look at every pair
// of a side's files: the same warnings in the same order, the pairs of files
// loaded at boot named up to 64 per side and the rest counted.
#include "disk_format/load_ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/hex.h"

namespace {

using fds::file_layout;
using fds::load_case;
using fds::load_warning;

struct pair_seen {
  std::uint32_t grown = 0, other = 0;
};

// Every pair a grown file runs into anew, looked at pair by pair: for each
// grown file in order, the boot files of its memory in order, a pair of two
// grown files once, at the lower index.
std::vector<pair_seen> every_pair(std::uint8_t boot_file_code,
                                  const std::vector<file_layout>& files,
                                  const std::vector<std::uint16_t>& sizes) {
  const auto memory = [](std::uint8_t kind) { return kind == 0 ? 0 : kind <= 2 ? 1 : -1; };
  const auto grows = [&](std::size_t i) {
    return !files[i].in_free_space() && sizes[i] > files[i].stored_size &&
           memory(files[i].kind) >= 0;
  };
  const auto at_boot = [&](std::size_t i) {
    return !files[i].in_free_space() && memory(files[i].kind) >= 0 &&
           files[i].file_id <= boot_file_code;
  };
  const auto meet = [&](std::size_t a, std::uint32_t size_a, std::size_t b, std::uint32_t size_b) {
    const std::uint32_t a0 = files[a].load_address, b0 = files[b].load_address;
    return size_a > 0 && size_b > 0 && a0 < b0 + size_b && b0 < a0 + size_a;
  };
  std::vector<pair_seen> pairs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!grows(i) || !at_boot(i)) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == i || !at_boot(j) || memory(files[j].kind) != memory(files[i].kind)) continue;
      if (j < i && grows(j)) continue;
      if (meet(i, sizes[i], j, sizes[j]) &&
          !meet(i, files[i].stored_size, j, files[j].stored_size)) {
        pairs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
      }
    }
  }
  return pairs;
}

file_layout file_at(std::uint8_t kind, std::uint8_t id, std::uint16_t address, std::uint16_t size) {
  file_layout file;
  file.header_block_code = 3;
  file.kind = kind;
  file.file_id = id;
  file.load_address = address;
  file.stored_size = size;
  file.name = {'F', 'I', 'L', 'E'};
  return file;
}

// The pairs the warnings name, and the count of the rest, if any.
struct named_pairs {
  std::vector<pair_seen> pairs;
  std::string count_text;
  std::size_t past_memory = 0;
};
named_pairs read_warnings(const std::vector<load_warning>& warnings,
                          const std::vector<file_layout>& files) {
  named_pairs named;
  for (const load_warning& warning : warnings) {
    if (warning.what == load_case::more_over_boot_files) {
      EXPECT_TRUE(named.count_text.empty()) << "one count per side";
      EXPECT_EQ(warning.index, files.size());
      named.count_text = warning.text;
      continue;
    }
    EXPECT_TRUE(named.count_text.empty()) << "the count comes last: " << warning.text;
    if (warning.what != load_case::over_boot_file) {
      ++named.past_memory;
      continue;
    }
    const std::size_t at = warning.text.find("into file ");
    EXPECT_NE(at, std::string::npos) << warning.text;
    named.pairs.push_back({warning.index, static_cast<std::uint32_t>(std::stoul(
                                              warning.text.substr(at + 10), nullptr, 16))});
  }
  return named;
}

TEST(LoadRanges, RandomSidesNameTheSamePairsAsEveryPairLookedAt) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 255 : 24));
    // A small span of addresses, so that files meet often; sizes 0 among them.
    const std::uint32_t span = round % 3 == 0 ? 0x10000 : 0x400;
    std::vector<file_layout> files;
    std::vector<std::uint16_t> sizes;
    for (int i = 0; i < count; ++i) {
      const auto size = static_cast<std::uint16_t>(random() % 4 == 0 ? 0 : random() % 0x200);
      file_layout file =
          file_at(static_cast<std::uint8_t>(random() % 4), static_cast<std::uint8_t>(random() % 8),
                  static_cast<std::uint16_t>(random() % span), size);
      if (random() % 16 == 0) file.header_block_code = 0;  // in free space
      files.push_back(file);
      const bool grows = random() % 3 != 0;
      sizes.push_back(static_cast<std::uint16_t>(
          grows ? std::min<std::uint32_t>(0xFFFF, size + 1 + random() % 0x800) : size));
    }
    const std::vector<pair_seen> all = every_pair(5, files, sizes);
    const named_pairs named = read_warnings(fds::load_range_warnings(1, 5, files, sizes), files);
    const std::size_t shown = std::min<std::size_t>(all.size(), 64);
    ASSERT_EQ(named.pairs.size(), shown);
    for (std::size_t k = 0; k < shown; ++k) {
      EXPECT_EQ(named.pairs[k].grown, all[k].grown) << k;
      EXPECT_EQ(named.pairs[k].other, all[k].other) << k;
    }
    if (all.size() > 64) {
      const std::size_t more = all.size() - 64;
      EXPECT_EQ(named.count_text,
                "side 1: and " + fds::count_text(more) + " more grown file" +
                    (more == 1 ? " reaching into a file loaded at boot with it"
                               : "s reaching into a file loaded at boot with them") +
                    ", not shown");
    } else {
      EXPECT_EQ(named.count_text, "");
    }
  }
}

// 255 files that all load at one place once grown, where none met before:
// 64 pairs named, the other 32321 counted, and the count's words.
TEST(LoadRanges, ASideNamesItsFirst64PairsAndCountsTheRest) {
  std::vector<file_layout> files;
  std::vector<std::uint16_t> sizes;
  for (int i = 0; i < 255; ++i) {
    files.push_back(file_at(0, 0, static_cast<std::uint16_t>(0x6000 + i * 0x10), 0x10));
    sizes.push_back(0x1000);
  }
  const std::vector<load_warning> warnings = fds::load_range_warnings(2, 0, files, sizes);
  ASSERT_EQ(warnings.size(), 65u);
  EXPECT_EQ(warnings[0].text,
            "side 2, file 0 (FILE, PRG at 6000) grows to 1000 (4096) bytes: its load range "
            "6000-6fff now reaches into file 1 (FILE, PRG at 6010), 6010-700f; both load at boot "
            "(IDs 0 and 0, at or below the boot file code 0)");
  EXPECT_EQ(warnings[63].text.substr(0, 63),
            "side 2, file 0 (FILE, PRG at 6000) grows to 1000 (4096) bytes: ");
  EXPECT_NE(warnings[63].text.find("into file 40 "), std::string::npos) << warnings[63].text;
  EXPECT_EQ(warnings[64].what, load_case::more_over_boot_files);
  // Every pair of the 255 meets once grown: 32385, of which 32321 are counted.
  EXPECT_EQ(every_pair(0, files, sizes).size(), 32385u);
  EXPECT_EQ(warnings[64].text,
            "side 2: and 7e41 (32321) more grown files reaching into a file loaded at boot with "
            "them, not shown");
}

}  // namespace
