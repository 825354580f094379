// Writes the benchmark's cases into a folder, each as CASE.fds, CASE.txt (its
// list) and CASE.answers (the replies for the dialogue):
//
//   files8x255        8 sides of 255 files; the list names every file
//   files8x255-list2  the same image; the list names every file twice
//   files8x255-sections2  the same; the list's sections ;1 to ;8 come twice
//   files8x255-mix    the same; each section names every other file again,
//                     then the odd sides' sections come again
//   sides300          300 sides of 4 files; the list names one file on each of
//                     sides 1 to 8
//   sides600          the same with 600 sides
//   sides2000         the same with 2000 sides
//   sides3000.fds     the same with 3000 sides, the image alone (for fdsinfo
//                     on an image from a pipe)
//   long-list         a list for files8x255 of 51,000 lines: every file of
//                     its sides named once, blank lines between the entries
//   walks-far.fds     an image alone of 300 sides; sides 1, 101 and 201 count as many files of
//                     FFFF bytes as the image holds, so that their files run
//                     on far past their own side (for fdsinfo --extract)
//   gib.fds           16384 sides of 4 files, a little under 1 GiB, the image
//                     alone, and gib.ips, an IPS patch of one record that
//                     writes one byte of side 2 (for fdsinfo --apply, whose
//                     copy costs what the records reach)
//
//   make_bench_cases FOLDER
#include <algorithm>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "disk_format/disk_layout.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/reference_patch.h"

namespace {

using test_support::side_fixture;

void write_case(const std::string& folder, const std::string& name,
                const std::vector<side_fixture>& sides, const std::string& list) {
  const auto image = test_support::build_image(sides, false);
  using test_support::write_file;
  write_file(folder + "/" + name + ".fds", image);
  write_file(folder + "/" + name + ".txt", list);
  write_file(folder + "/" + name + ".answers",
             name + ".fds " + name + "_exp.fds " + name + ".txt 1\n");
}

side_fixture side_of(int files, std::size_t size) {
  side_fixture side;
  for (int i = 0; i < files; ++i) {
    side.files.push_back(test_support::make_file(static_cast<std::uint8_t>(i), size));
  }
  return side;
}

// Every file of sides 1 to `sides` grows by 8 bytes, each entry `repeat` times.
std::string list_of(int sides, int files, std::size_t size, int repeat) {
  std::ostringstream list;
  for (int side = 1; side <= sides; ++side) {
    list << ";" << side << "\r\n";
    for (int r = 0; r < repeat; ++r) {
      for (int i = 0; i < files; ++i) list << std::hex << i << "," << size + 8 << "\r\n";
    }
  }
  list << ";9\r\n";
  return list.str();
}

// Sides of no files, but for every hundredth, whose file count is the most
// whose files the image still holds whole; every byte behind the side heads
// is FF, so every file it counts is FFFF bytes long.
std::vector<std::uint8_t> walks_far() {
  constexpr int kSides = 300;
  std::vector<std::uint8_t> image(std::size_t{kSides} * fds::kSideLength, 0xFF);
  const auto head = test_support::build_side(side_fixture{});
  for (int side = 0; side < kSides; ++side) {
    std::copy_n(head.begin(), fds::kSideHeadLength,
                image.begin() + static_cast<std::ptrdiff_t>(side) * fds::kSideLength);
  }
  // A count changes what the sides before it read, so until nothing changes.
  for (bool changed = true; changed;) {
    changed = false;
    for (int side = 0; side < kSides; side += 100) {
      const std::size_t start = static_cast<std::size_t>(side) * fds::kSideLength;
      std::uint8_t& count = image[start + fds::kFileCountOffset];
      const std::uint8_t before = count;
      count = 255;
      const std::span<const std::uint8_t> rest(image.data() + start, image.size() - start);
      while (!fds::read_side(rest).complete()) --count;
      changed = changed || count != before;
    }
  }
  return image;
}

// A BPS patch of `actions` from `source` to a target of `target_size` bytes
// and CRC-32 `target_crc`.
test_support::bytes declared_patch(const test_support::bytes& source, std::uint64_t target_size,
                                   std::uint32_t target_crc, const test_support::bytes& actions) {
  test_support::bytes out = {'B', 'P', 'S', '1'};
  for (const std::uint64_t n : {std::uint64_t{source.size()}, target_size, std::uint64_t{0}}) {
    const test_support::bytes number = test_support::bps_number(n);
    out.insert(out.end(), number.begin(), number.end());
  }
  out.insert(out.end(), actions.begin(), actions.end());
  const auto put_le32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put_le32(fds::crc32_of(source));
  put_le32(target_crc);
  put_le32(fds::crc32_of(out));
  return out;
}

// Hostile patches of a few dozen bytes for the largest target a BPS patch
// may make, 1 GiB: doubling.bps copies a 256-byte source whole, adds a byte
// and copies the whole target after itself, each copy twice the one before;
// run.bps, for an empty source, one byte then a copy of it over the rest.
void write_hostile_patches(const std::string& folder) {
  using test_support::bps_action;
  using test_support::bps_move;
  constexpr std::uint64_t kTarget = std::uint64_t{1} << 30;
  test_support::bytes source(256);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
  test_support::write_file(folder + "/source256.bin", source);
  test_support::write_file(folder + "/empty.bin", std::string());
  test_support::bytes actions;
  const auto add = [&actions](const test_support::bytes& part) {
    actions.insert(actions.end(), part.begin(), part.end());
  };
  add(bps_action(2, 256));
  add(bps_move(0));
  add(bps_action(1, 1));
  add({'X'});
  test_support::bytes base = source;
  base.push_back('X');
  // The CRC-32 of each doubled prefix, whole, and of any prefix from them.
  std::vector<std::uint32_t> doubled = {fds::crc32_of(base)};
  std::uint64_t size = base.size();
  std::int64_t relative = 0;
  while (size < kTarget) {
    const std::uint64_t length = std::min(size, kTarget - size);
    add(bps_action(3, length));
    add(bps_move(-relative));
    relative = static_cast<std::int64_t>(length);
    if (length == size) doubled.push_back(fds::crc32_joined(doubled.back(), doubled.back(), size));
    size += length;
  }
  const auto prefix_crc = [&](auto& self, std::uint64_t length) -> std::uint32_t {
    if (length <= base.size()) return fds::crc32_of(std::span(base).first(length));
    std::size_t k = 0;
    while ((base.size() << (k + 1)) <= length) ++k;
    const std::uint64_t whole = base.size() << k;
    if (whole == length) return doubled[k];
    return fds::crc32_joined(doubled[k], self(self, length - whole), length - whole);
  };
  test_support::write_file(
      folder + "/doubling.bps",
      declared_patch(source, kTarget, prefix_crc(prefix_crc, kTarget), actions));
  std::uint32_t run_crc = fds::crc32_of(std::span(base).last(1));
  for (std::uint64_t length = 1; length < kTarget; length *= 2) {
    run_crc = fds::crc32_joined(run_crc, run_crc, length);
  }
  actions.clear();
  for (const test_support::bytes& part :
       {bps_action(1, 1), test_support::bytes{'X'}, bps_action(3, kTarget - 1), bps_move(0)}) {
    add(part);
  }
  test_support::write_file(folder + "/run.bps", declared_patch({}, kTarget, run_crc, actions));
}

// The cases of the scaling table, each at N and at 2N (bench_runner's
// scaling rows name them):
//   aN.txt           N lines of "a;": each ';' starts a section over the rest
//                    (these lists are for files8x255, each with its answers)
//   sectionsN.txt    the section ";1" with one entry, N times, for files8x255
//   entriesN.txt     file 0 of side 1 listed N times in one section
//   commentN.txt     N blank lines, a comment line of 4 KiB, then N entries
//                    the comment ended the section of (each finding names
//                    the comment, and the line before it)
//   overlapN.fds     one side of N empty files loaded at boot at one address,
//                    and overlapN.txt growing each to 40: every pair meets anew
//   behindN.fds      N/2500 sides of one counted file and 2500 files behind
//                    it (the folder --extract writes of it has N entries)
//   editsN.fds       files8x255 with N bytes of its files' data changed (the
//                    patches between the two have N records)
//   manifestN.fds    one side of N files of 16 bytes (the manifest --extract
//                    writes of it has N file lines; bench_runner adds the
//                    comment lines of its other rows)
void write_scaling_cases(const std::string& folder) {
  using test_support::write_file;
  // The lists are for files8x255, each with its answers.
  const auto answers = [&folder](const std::string& name) {
    write_file(folder + "/" + name + ".answers",
               "files8x255.fds " + name + "_exp.fds " + name + ".txt 1\n");
  };
  for (const char* name :
       {"a20000", "a40000", "entries20000", "entries40000", "sections10000", "sections20000"}) {
    answers(name);
  }
  for (int n : {20000, 40000}) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "a;\n";
    write_file(folder + "/a" + std::to_string(n) + ".txt", lines);
    std::string entries = ";1\r\n";
    for (int i = 0; i < n; ++i) entries += "0,d0\r\n";
    write_file(folder + "/entries" + std::to_string(n) + ".txt", entries + ";9\r\n");
  }
  for (int n : {10000, 20000}) {
    std::string comment = ";1\r\n0,d0\r\n";
    for (int i = 0; i < n; ++i) comment += "\r\n";
    comment += "; " + std::string(4096, 'x') + "\r\n";
    for (int i = 0; i < n; ++i) comment += "1,d0\r\n";
    write_file(folder + "/comment" + std::to_string(n) + ".txt", comment + ";9\r\n");
  }
  for (int n : {10000, 20000}) {
    std::string sections;
    for (int i = 0; i < n; ++i) sections += ";1\r\n0,d0\r\n";
    write_file(folder + "/sections" + std::to_string(n) + ".txt", sections + ";9\r\n");
  }
  for (int n : {128, 255}) {
    side_fixture side;
    std::ostringstream list;
    list << ";1\r\n";
    for (int i = 0; i < n; ++i) {
      test_support::file_fixture file = test_support::make_file(static_cast<std::uint8_t>(i), 0);
      file.id = 0;
      side.files.push_back(file);
      list << std::hex << i << ",40\r\n";
    }
    list << ";9\r\n";
    write_case(folder, "overlap" + std::to_string(n), {side}, list.str());
  }
  for (int n : {10000, 20000}) {
    side_fixture side = side_of(2501, 4);
    side.file_count = 1;
    write_file(folder + "/behind" + std::to_string(n) + ".fds",
               test_support::build_image(std::vector<side_fixture>(n / 2500, side), false));
  }
  for (int n : {128, 255}) {
    write_file(folder + "/manifest" + std::to_string(n) + ".fds",
               test_support::build_image({side_of(n, 16)}, false));
  }
  const std::vector<side_fixture> full(8, side_of(255, 200));
  const std::vector<std::uint8_t> image = test_support::build_image(full, false);
  for (int n : {5000, 10000}) {
    std::vector<std::uint8_t> edited = image;
    int made = 0;
    for (int side = 0; side < 8 && made < n; ++side) {
      for (std::size_t file = 0; file < 255 && made < n; ++file) {
        const std::size_t data = static_cast<std::size_t>(side) * fds::kSideLength +
                                 test_support::file_offset(full[side], file) +
                                 fds::kFileBlocksLength;
        for (std::size_t at = 0; at < 200 && made < n; at += 16, ++made) edited[data + at] ^= 0xFF;
      }
    }
    write_file(folder + "/edits" + std::to_string(n) + ".fds", edited);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_bench_cases FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<side_fixture> full(8, side_of(255, 200));
  write_case(folder, "files8x255", full, list_of(8, 255, 200, 1));
  write_case(folder, "files8x255-list2", full, list_of(8, 255, 200, 2));
  {
    // Every section twice, ;1 to ;8 and again; and a mix: each section with
    // every other entry again behind it, then the odd sides' sections again.
    const std::string once = list_of(8, 255, 200, 1);
    const std::string sections = once.substr(0, once.size() - 4);  // without ";9"
    write_case(folder, "files8x255-sections2", full, sections + once);
    std::ostringstream mix;
    for (int side = 1; side <= 8; ++side) {
      mix << ";" << side << "\r\n";
      for (int i = 0; i < 255; ++i) mix << std::hex << i << "," << 200 + 8 << "\r\n";
      for (int i = 0; i < 255; i += 2) mix << std::hex << i << "," << 200 + 8 << "\r\n";
    }
    for (int side = 1; side <= 8; side += 2) {
      mix << ";" << side << "\r\n";
      for (int i = 0; i < 255; ++i) mix << std::hex << i << "," << 200 + 8 << "\r\n";
    }
    mix << ";9\r\n";
    write_case(folder, "files8x255-mix", full, mix.str());
  }
  {
    // 2040 entries and 48,960 blank lines between them, CR LF line ends.
    std::ostringstream list;
    for (int side = 1; side <= 8; ++side) {
      list << ";" << side << "\r\n";
      for (int i = 0; i < 255; ++i) {
        list << std::hex << i << "," << 200 + 8 << "\r\n";
        for (int blank = 0; blank < 24; ++blank) list << "\r\n";
      }
    }
    list << ";9\r\n";
    test_support::write_file(folder + "/long-list.txt", list.str());
    test_support::write_file(folder + "/long-list.answers",
                             "files8x255.fds long-list_exp.fds long-list.txt 1\n");
  }
  test_support::write_file(folder + "/walks-far.fds", walks_far());
  test_support::write_file(
      folder + "/sides3000.fds",
      test_support::build_image(std::vector<side_fixture>(3000, side_of(4, 0x2000)), false));
  {
    // Written a side at a time: the image is never held whole.
    const std::vector<std::uint8_t> side = test_support::build_side(side_of(4, 0x2000));
    std::ofstream gib(folder + "/gib.fds", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 16384; ++i) {
      gib.write(reinterpret_cast<const char*>(side.data()),
                static_cast<std::streamsize>(side.size()));
    }
    if (!gib.flush()) {
      std::cerr << "make_bench_cases: cannot write gib.fds\n";
      return 1;
    }
    test_support::write_file(folder + "/gib.ips", std::string("PATCH\x01\x00\x00\x00\x01"
                                                              "AEOF",
                                                              14));
  }
  for (int sides : {300, 600, 2000}) {
    write_case(folder, "sides" + std::to_string(sides),
               std::vector<side_fixture>(sides, side_of(4, 0x2000)), list_of(8, 1, 0x2000, 1));
  }
  write_hostile_patches(folder);
  write_scaling_cases(folder);
  return 0;
}
