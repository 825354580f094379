// Writes the seed corpus of the fuzz targets, made with the project's image
// builder:
//
//   make_corpus FOLDER     writes FOLDER/list/*, FOLDER/rewrite/*,
//                          FOLDER/patch/* and FOLDER/manifest/*
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "disk_format/side_manifest.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using test_support::build_image;
using test_support::make_file;
using test_support::side_fixture;

bytes text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_corpus FOLDER\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "list");
  std::filesystem::create_directories(root / "rewrite");
  std::filesystem::create_directories(root / "patch");
  std::filesystem::create_directories(root / "manifest");

  const std::vector<std::string> lists = {
      ";1\r\n2,1A00\r\n5,C00\r\n;2\r\n0,200\r\n;9\r\n",
      ";1 side one\n0,10\n\n1,0020\r;2\r\nA,ff\r\n;9\r\n3,30\r\n;3\r\n",
      "#2\r\n0,1\r\n0,2\r\n;1\r\n1,7FFF\r\n;:\r\n4,4\r\n;9",
      ";1\r\n2,1A00\r\nbad line\r\n;9\r\n",
      ";1\r\n12345678,ffffffff\r\n,\r\n",
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    test_support::write_file(root / "list" / ("list-" + std::to_string(i)), lists[i]);
  }
  // A bad entry that holds a ';': fdsinfo --check must read it as the
  // expander does.
  test_support::write_file(root / "list" / "check-semicolon-inside-a-bad-entry",
                           ";1\r\n2,1A00\r\n5333333883333,;\b\r");

  side_fixture full;
  full.files = {make_file(0, 65500 - 58 - 17 - 0x10)};
  side_fixture many;
  for (int i = 0; i < 255; ++i) many.files.push_back(make_file(static_cast<std::uint8_t>(i), 3));
  side_fixture trick = test_support::small_three_files();
  trick.file_count = 4;
  trick.after_files = {0x03, 0x07, 0x07};
  // A header one byte too long: the side behind it does not start with the
  // disk information block, and the file holds no disk side.
  bytes shifted = build_image({test_support::small_three_files()}, true);
  shifted.insert(shifted.begin() + 3, '~');
  struct seed {
    const char* name;
    std::string list;
    bytes image;
    bool header_asked;
  } seeds[] = {
      {"two-sides-grow", ";1\r\n1,300\r\n;2\r\n0,80\r\n;9\r\n",
       build_image({test_support::small_three_files(), test_support::small_three_files()}, false),
       true},
      {"header-in", ";1\r\n2,40\r\n;9\r\n", build_image({test_support::small_three_files()}, true),
       false},
      {"full-side", ";1\r\n0,ffc0\r\n;9\r\n", build_image({full}, false), false},
      {"many-files", ";1\r\n0,10\r\nfe,20\r\n;9\r\n", build_image({many}, false), false},
      {"count-trick", ";1\r\n3,10\r\n;9\r\n", build_image({trick, side_fixture{}}, true), false},
      {"below-stored", ";1\r\n1,10\r\n;9\r\n",
       build_image({test_support::small_three_files()}, false), false},
      {"overflow", ";1\r\n0,ffff\r\n1,ffff\r\n;9\r\n",
       build_image({test_support::small_three_files()}, false), false},
      {"shifted-side", ";1\r\n2,40\r\n;9\r\n", shifted, false},
  };
  for (const seed& s : seeds) {
    test_support::write_file(root / "rewrite" / s.name,
                             fuzzing::encode(text(s.list), s.image, s.header_asked));
  }
  // A described image: two sides behind a header, of three and one files,
  // one data block code other than 04, and two stray bytes behind side 1.
  const std::string list = ";1\r\n1,300\r\n;2\r\n0,7FFF\r\n;9\r\n";
  bytes described = {32 | 4 | 2, 0, static_cast<std::uint8_t>(list.size()), 0};
  described.insert(described.end(), list.begin(), list.end());
  const bytes sides = {3,    0x40, 0, 0, 0x00, 1,
                       7,                             // side 1: three files, the second's code 07
                       0x20, 0,    0, 2, 0xAA, 0xBB,  // and two bytes behind them
                       1,    0x10, 0, 0, 0};          // side 2: one file
  described.insert(described.end(), sides.begin(), sides.end());
  test_support::write_file(root / "rewrite" / "described", described);

  // Patch inputs: a source of 4 units of 16 bytes, then actions.
  using fuzzing::encode_action;
  const auto patch_seed = [&](const char* name, std::uint8_t units,
                              std::initializer_list<bytes> actions) {
    bytes data = {units};
    for (std::size_t i = 0; i < units * std::size_t{16}; ++i) {
      data.push_back(static_cast<std::uint8_t>('A' + i % 26));
    }
    for (const bytes& action : actions) data.insert(data.end(), action.begin(), action.end());
    test_support::write_file(root / "patch" / name, data);
  };
  // Every action, then a copy of what is made over and over.
  patch_seed("every-action", 4,
             {encode_action(0, 15, false, 0, false), encode_action(1, 2, false, 0, false, "xyz"),
              encode_action(2, 9, false, 5, false), encode_action(3, 776, true, 0, false)});
  // A run of one byte, long enough for several blocks.
  patch_seed("run", 0,
             {encode_action(1, 0, false, 0, false, std::string(1, '\0')),
              encode_action(3, 400, true, 0, false)});
  // A run, then a copy whose period is longer than a block.
  patch_seed("long-period", 4,
             {encode_action(0, 63, false, 0, false), encode_action(3, 300, true, 0, false),
              encode_action(3, 776, true, -70, true)});
  // A copy from before the source's start: refused.
  patch_seed("copy-before-the-start", 4, {encode_action(2, 3, false, -5, false)});
  // Sources that edit the disk image of the IPS checks, three bytes to an
  // edit (an offset, high byte first, and a value): its blocks' codes, its
  // file count, its first file's size, an image header's mark at its start.
  const auto ips_seed = [&](const char* name, const bytes& edits) {
    // The source is whole units of 16 bytes: the first edit again fills it.
    bytes source = edits;
    while (source.size() % 16 != 0) source.push_back(edits[(source.size() - edits.size()) % 3]);
    bytes data = {static_cast<std::uint8_t>(source.size() / 16)};
    data.insert(data.end(), source.begin(), source.end());
    test_support::write_file(root / "patch" / name, data);
  };
  ips_seed("ips-header-block-code", {0, 58, 0});
  ips_seed("ips-data-block-code", {0, 58 + 16, 0});
  ips_seed("ips-file-count", {0, 57, 1});
  ips_seed("ips-file-size", {0, 58 + 13, 0xFF, 0, 58 + 14, 0x7F});
  ips_seed("ips-header-mark", {0, 0, 'F', 0, 1, 'D', 0, 2, 'S', 0, 3, 0x1A});
  ips_seed("ips-data", {0, 80, 'E', 0, 81, 'D', 1, 0, 'I'});

  // Manifests: as --extract writes one for a side whose count names a file
  // in free space and that carries a file behind the counted ones, with
  // names of escaped bytes; one as an editor may leave it; one refused.
  side_fixture written = test_support::small_three_files();
  written.files[1].name = std::string("A\\ \0;\xFF.-", 8);
  written.files[2].kind = 0x7E;
  written.file_count = 5;
  written.after_files = {0x03, 0x01, 0x01, 'S',  'O',  'N',  'G',  '0',  '.', '.',
                         '.',  0x00, 0x76, 0x02, 0x00, 0x00, 0x04, 0xAA, 0xBB};
  const bytes written_side = test_support::build_side(written);
  test_support::write_file(root / "manifest" / "written",
                           fds::write_manifest(1, fds::read_side(written_side), written_side));
  test_support::write_file(root / "manifest" / "edited",
                           "\xEF\xBB\xBF; edited\r\nBOOT 01\r\n\tcount\t03 ; grown\r\n"
                           "01 2a ab\\x00\\X0a!# vram 6000 1\r02 02 KYODAKU- chr 2800 E0\n"
                           "00 00 short 3f ffff 0000\r\n");
  test_support::write_file(root / "manifest" / "refused",
                           "boot 00\ncount 01\n00 00 NAME\\x0 PRG 6000 10\n00 01 X PRG 0 0\n");
  return 0;
}
