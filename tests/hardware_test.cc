// Real hardware through the built programs: the room each loader leaves a
// side, and the grown files whose load range no longer works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_fixture;
using test_support::make_file;
using test_support::outcome;
using test_support::side_fixture;
using test_support::write_file;

class Hardware : public test_support::program_test {};

// Every line of a report that, past its indent, is a warning, in order.
std::string warning_lines(const std::string& report) {
  std::string lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    const std::size_t text = report.find_first_not_of(' ', at);
    if (report.compare(text, 9, "warning: ") == 0) lines += report.substr(text, end + 1 - text);
    at = end + 1;
  }
  return lines;
}

file_fixture loaded(std::uint8_t number, const char* name, std::uint8_t kind, std::uint16_t address,
                    std::size_t size, std::uint8_t id) {
  file_fixture file = make_file(number, size);
  file.name = name;
  file.kind = kind;
  file.load_address = address;
  file.id = id;
  return file;
}

// The room of a side as each loader reckons it, in fdsinfo's table: the
// figures follow from the side's files, and a full side is over every one.
TEST_F(Hardware, TheTableShowsTheRoomOfEveryLoader) {
  side_fixture empty;
  side_fixture two;
  two.files = {make_file(0, 0x100), make_file(1, 0x1000)};
  side_fixture full;  // 65500 bytes of blocks: 58 + 17 + ffa5
  full.files = {make_file(0, 0xFFDC - 58 - 17)};
  write_file(dir_ / "game.fds", test_support::build_image({empty, two, full}, false));
  const outcome table = fdsinfo("game.fds");
  ASSERT_EQ(table.status, 0) << table.err;
  const char* expected[] = {
      // No file: the lead-in and the two blocks of the side's head.
      "Side 1: 0 counted files\n"
      "  files use 3a (58) bytes of the side's ffdc (65500); room left: ffa2 (65442) bytes\n"
      "  room left on real hardware (a gap before each block, a CRC after it):\n"
      "    a real disk by the format's typical gaps: f152 (61778) bytes\n"
      "    FDSKey: f577 (62839) bytes\n"
      "    FDSStick: fdce (64974) bytes\n",
      // Two files: 2 x 265 bytes and their 4352 bytes of data less.
      "    a real disk by the format's typical gaps: de40 (56896) bytes\n"
      "    FDSKey: e265 (57957) bytes\n"
      "    FDSStick: eabc (60092) bytes\n",
      // A full side: 265 bytes and 65500 - 58 - 17 bytes of data less.
      "    a real disk by the format's typical gaps: -f48 (-3912) bytes\n"
      "    FDSKey: -b23 (-2851) bytes\n"
      "    FDSStick: -2cc (-716) bytes\n",
  };
  for (const char* lines : expected) {
    EXPECT_NE(table.out.find(lines), std::string::npos) << lines << "\n" << table.out;
  }
}

// The figures of every real image: 61778, 62839 and 64974 bytes less 265 a
// file and the files' data, the phantom file a count names in free space and
// the files carried behind the counted ones included.
TEST_F(Hardware, TheRealImagesRoomsFollowFromTheirFiles) {
  SHARED_IMAGES_OR_SKIP(images);
  struct {
    const char* name;
    const char* rooms;
  } cases[] = {
      // 5 files, 591 bytes of data.
      {"audio-test-db.fds",
       "    a real disk by the format's typical gaps: e9d6 (59862) bytes\n"
       "    FDSKey: edfb (60923) bytes\n"
       "    FDSStick: f652 (63058) bytes\n"},
      // 6 files, 9262 bytes.
      {"ca65-example.fds",
       "    a real disk by the format's typical gaps: c6ee (50926) bytes\n"
       "    FDSKey: cb13 (51987) bytes\n"
       "    FDSStick: d36a (54122) bytes\n"},
      // 7 counted files and 2 behind them, 14775 bytes.
      {"famistudio-fds-patched.fds",
       "    a real disk by the format's typical gaps: ae4a (44618) bytes\n"
       "    FDSKey: b26f (45679) bytes\n"
       "    FDSStick: bac6 (47814) bytes\n"},
      // 6 files, 14076 bytes.
      {"famistudio-fds-template.fds",
       "    a real disk by the format's typical gaps: b420 (46112) bytes\n"
       "    FDSKey: b845 (47173) bytes\n"
       "    FDSStick: c09c (49308) bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const outcome table = fdsinfo("'" + (images / c.name).string() + "'");
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find(std::string("  room left on real hardware (a gap before each block, a "
                                         "CRC after it):\n") +
                             c.rooms),
              std::string::npos)
        << table.out;
  }
}

// --check and the run warn of a side over the strictest loader's room,
// naming the loaders that refuse it and those that take it.
TEST_F(Hardware, ASideOverTheRoomOfALoaderIsAWarning) {
  side_fixture side;
  side.files = {make_file(0, 0x10), loaded(1, "CHARS", 1, 0, 0x10, 0x11)};
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  // 61778 - 2 x 265 = 61248 = ef40 bytes of data fit a real disk by the
  // typical gaps; a byte more, FDSKey's and FDSStick's room only.
  struct {
    const char* sizes;
    const char* warnings;
  } cases[] = {
      {"0,EF30\r\n", ""},
      {"0,EF31\r\n",
       "warning: side 1 would not fit on real hardware: too long for a real disk by the format's "
       "typical gaps (by 1 (1) bytes); it fits FDSKey and FDSStick\n"},
      {"0,F356\r\n",
       "warning: side 1 would not fit on real hardware: too long for a real disk by the format's "
       "typical gaps (by 426 (1062) bytes) and for FDSKey (by 1 (1) bytes); it fits FDSStick\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizes);
    write_file(dir_ / "expand.txt", std::string(";1\r\n") + c.sizes + ";9\r\n");
    const outcome checked = fdsinfo("--check expand.txt game.fds");
    EXPECT_EQ(checked.status, 0) << checked.out;
    // The file loads at 6000, and f000 bytes reach past dfff too.
    std::string warnings = warning_lines(checked.out);
    const std::size_t past = warnings.find("warning: side 1, file 0 (FILE0, PRG at 6000)");
    ASSERT_NE(past, std::string::npos) << checked.out;
    warnings.erase(past, warnings.find('\n', past) + 1 - past);
    EXPECT_EQ(warnings, c.warnings) << checked.out;
  }
  // The run says the same on standard error, behind its own lines.
  const outcome run = expand_command("game.fds copy.fds expand.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err,
            "expander: warning: side 1 would not fit on real hardware: too long for a real disk "
            "by the format's typical gaps (by 426 (1062) bytes) and for FDSKey (by 1 (1) bytes); "
            "it fits FDSStick\n"
            "expander: warning: side 1, file 0 (FILE0, PRG at 6000) grows to f356 (62294) bytes: "
            "its load range 6000-15355 now reaches past dfff: e000-ffff is the BIOS ROM, which a "
            "load cannot write\n"
            "expander: warning: fdsinfo --check expand.txt game.fds says more\n");
  EXPECT_TRUE(fs::exists(dir_ / "copy.fds"));
}

// Each case of a grown file's load range, as --check words it; a clean list
// stays clean with its warnings.
TEST_F(Hardware, GrownFilesThatLoadWhereTheyShouldNotAreNamed) {
  // The builder's boot file code is 5a: IDs up to 5a load at boot.
  struct {
    const char* comment;
    std::vector<file_fixture> files;
    const char* list;
    const char* warnings;
  } cases[] = {
      {"program data through the BIOS ROM and past ffff",
       {loaded(0, "LUNIX", 0, 0x8000, 0x100, 0x10)},
       "0,9000",
       "warning: side 1, file 0 (LUNIX, PRG at 8000) grows to 9000 (36864) bytes: its load range "
       "8000-10fff now reaches past dfff: e000-ffff is the BIOS ROM, which a load cannot write\n"},
      {"program data up to dfff", {loaded(0, "MAIN", 0, 0x6000, 0x100, 0x10)}, "0,8000", ""},
      {"program data one byte into the BIOS ROM",
       {loaded(0, "MAIN", 0, 0x6000, 0x100, 0x10)},
       "0,8001",
       "warning: side 1, file 0 (MAIN, PRG at 6000) grows to 8001 (32769) bytes: its load range "
       "6000-e000 now reaches past dfff: e000-ffff is the BIOS ROM, which a load cannot write\n"},
      {"character data up to 3fff", {loaded(0, "CHR", 1, 0x2000, 0x100, 0x10)}, "0,2000", ""},
      {"character data past 3fff",
       {loaded(0, "CHR", 1, 0x2000, 0x100, 0x10)},
       "0,2001",
       "warning: side 1, file 0 (CHR, CHR at 2000) grows to 2001 (8193) bytes: its load range "
       "2000-4000 now reaches past 3fff, the end of the PPU's memory\n"},
      {"name-table data past 3fff",
       {loaded(0, "NAMES", 2, 0x3C00, 0x100, 0x10)},
       "0,500",
       "warning: side 1, file 0 (NAMES, VRAM at 3c00) grows to 500 (1280) bytes: its load range "
       "3c00-40ff now reaches past 3fff, the end of the PPU's memory\n"},
      {"over a file that loads at boot with it",
       {loaded(0, "CODE", 0, 0x6000, 0x1452, 0x00), loaded(1, "TOC", 0, 0x7500, 0x1C0, 0x01)},
       "0,1600",
       "warning: side 1, file 0 (CODE, PRG at 6000) grows to 1600 (5632) bytes: its load range "
       "6000-75ff now reaches into file 1 (TOC, PRG at 7500), 7500-76bf; both load at boot (IDs 0 "
       "and 1, at or below the boot file code 5a)\n"},
      {"up to a file that loads at boot with it",
       {loaded(0, "CODE", 0, 0x6000, 0x1452, 0x00), loaded(1, "TOC", 0, 0x7500, 0x1C0, 0x01)},
       "0,1500",
       ""},
      {"over an overlay loaded later, which may overlap on purpose",
       {loaded(0, "CODE", 0, 0x6000, 0x1452, 0x00), loaded(1, "LEVEL2", 0, 0x7500, 0x1C0, 0x60)},
       "0,1600",
       ""},
      {"a file loaded later grown over a boot file",
       {loaded(0, "LEVEL2", 0, 0x6000, 0x1452, 0x60), loaded(1, "TOC", 0, 0x7500, 0x1C0, 0x01)},
       "0,1600",
       ""},
      {"files that overlapped before",
       {loaded(0, "CODE", 0, 0x6000, 0x1000, 0x00), loaded(1, "TOC", 0, 0x6800, 0x100, 0x01)},
       "0,1800",
       ""},
      {"over a third file, past one it overlapped before",
       {loaded(0, "CODE", 0, 0x6000, 0x1000, 0x00), loaded(1, "TOC", 0, 0x6800, 0x100, 0x01),
        loaded(2, "DATA", 0, 0x7800, 0x100, 0x02)},
       "0,1900",
       "warning: side 1, file 0 (CODE, PRG at 6000) grows to 1900 (6400) bytes: its load range "
       "6000-78ff now reaches into file 2 (DATA, PRG at 7800), 7800-78ff; both load at boot (IDs 0 "
       "and 2, at or below the boot file code 5a)\n"},
      {"over character data at the same address, in the other memory",
       {loaded(0, "CODE", 0, 0x0000, 0x100, 0x00), loaded(1, "CHR", 1, 0x1000, 0x100, 0x01)},
       "0,1800",
       ""},
      {"two files grown into each other, named once",
       {loaded(0, "CODE", 0, 0x6000, 0x100, 0x00), loaded(1, "TOC", 0, 0x7000, 0x100, 0x01)},
       "0,1100\r\n1,200",
       "warning: side 1, file 0 (CODE, PRG at 6000) grows to 1100 (4352) bytes: its load range "
       "6000-70ff now reaches into file 1 (TOC, PRG at 7000), 7000-71ff; both load at boot (IDs 0 "
       "and 1, at or below the boot file code 5a)\n"},
      {"a grown file over a boot file that grew too",
       {loaded(0, "CODE", 0, 0x6000, 0x100, 0x00), loaded(1, "TOC", 0, 0x5000, 0x100, 0x01)},
       "1,1001",
       "warning: side 1, file 1 (TOC, PRG at 5000) grows to 1001 (4097) bytes: its load range "
       "5000-6000 now reaches into file 0 (CODE, PRG at 6000), 6000-60ff; both load at boot (IDs 1 "
       "and 0, at or below the boot file code 5a)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    side_fixture side;
    side.files = c.files;
    write_file(dir_ / "game.fds", test_support::build_image({side}, false));
    write_file(dir_ / "expand.txt", std::string(";1\r\n") + c.list + "\r\n;9\r\n");
    const outcome checked = fdsinfo("--check expand.txt game.fds");
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(warning_lines(checked.out), c.warnings) << checked.out;
    EXPECT_NE(checked.out.find("\nThe list is clean"), std::string::npos) << checked.out;
  }
}

// A side names its first 64 pairs of boot files a grown file runs into and
// counts the rest, in the check, the run and the closing line alike.
TEST_F(Hardware, ASideNamesAtMost64PairsOfBootFiles) {
  side_fixture side;
  for (std::uint8_t i = 0; i < 67; ++i) {
    side.files.push_back(
        loaded(i, "PART", 0, static_cast<std::uint16_t>(0x6000 + 0x10 * i), 0x10, 0x01));
  }
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  // File 0 grown over the 66 others: 66 pairs, two of them counted.
  write_file(dir_ / "expand.txt", ";1\r\n0,1000\r\n;9\r\n");
  const auto named = [](int other) {
    return "side 1, file 0 (PART, PRG at 6000) grows to 1000 (4096) bytes: its load range "
           "6000-6fff now reaches into file " +
           fds::hex_text(static_cast<std::uint32_t>(other)).str() + " (PART, PRG at " +
           fds::hex_text(static_cast<std::uint32_t>(0x6000 + 0x10 * other)).str() + "), " +
           fds::hex_text(static_cast<std::uint32_t>(0x6000 + 0x10 * other)).str() + "-" +
           fds::hex_text(static_cast<std::uint32_t>(0x600F + 0x10 * other)).str() +
           "; both load at boot (IDs 1 and 1, at or below the boot file code 5a)\n";
  };
  std::string warnings;
  for (int other = 1; other <= 64; ++other) warnings += named(other);
  warnings +=
      "side 1: and 2 more grown files reaching into a file loaded at boot with them, not shown\n";
  const outcome checked = fdsinfo("--check expand.txt game.fds");
  EXPECT_EQ(checked.status, 0) << checked.out;
  std::string prefixed;
  for (std::size_t at = 0; at < warnings.size();) {
    const std::size_t end = warnings.find('\n', at) + 1;
    prefixed += "warning: " + warnings.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(warning_lines(checked.out), prefixed) << checked.out;
  EXPECT_NE(checked.out.find("\nThe list is clean, with 65 warnings"), std::string::npos)
      << checked.out;
  const outcome run = expand_command("game.fds copy.fds expand.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  std::string run_warnings;
  for (std::size_t at = 0; at < prefixed.size();) {
    const std::size_t end = prefixed.find('\n', at) + 1;
    run_warnings += "expander: " + prefixed.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(run.err,
            run_warnings + "expander: warning: fdsinfo --check expand.txt game.fds says more\n");
}

// The folder check and the run of a folder warn as a list's check does.
TEST_F(Hardware, AFolderOfEditedFilesIsWarnedOfToo) {
  side_fixture side;
  side.files = {loaded(0, "LUNIX", 0, 0x8000, 0x100, 0x10)};
  write_file(dir_ / "game.fds", test_support::build_image({side}, false));
  ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
  write_file(dir_ / "files/side1/00-LUNIX___.bin", std::string(0x9000, 'L'));
  const char* warning =
      "side 1, file 0 (LUNIX, PRG at 8000) grows to 9000 (36864) bytes: its load range "
      "8000-10fff now reaches past dfff: e000-ffff is the BIOS ROM, which a load cannot write\n";
  const outcome checked = fdsinfo("--check files game.fds");
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(warning_lines(checked.out), std::string("warning: ") + warning);
  EXPECT_TRUE(
      checked.out.ends_with("The folder is clean, with 1 warning: the expander changes 1 file "
                            "with it.\n"))
      << checked.out;
  const outcome run = expand_command("--files files game.fds copy.fds");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, std::string("expander: warning: ") + warning +
                         "expander: warning: fdsinfo --check files game.fds says more\n");
}

}  // namespace
