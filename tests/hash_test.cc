// fdsinfo --hash as a user runs it: every figure held against what
// md5sum, sha1sum, sha256sum and crc32 say of the same bytes, the layout
// byte for byte, and the files it cannot read or that are no image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::bytes;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

class Hashes : public test_support::program_test {
 protected:
  // The first word a tool prints for the file at `path`.
  std::string tool(const std::string& program, const fs::path& path) {
    const outcome r = run(program + " '" + path.string() + "'", "");
    EXPECT_EQ(r.status, 0) << program << " " << path;
    return r.out.substr(0, r.out.find_first_of(" \t\n"));
  }

  // The CRC-32 of the file: by the crc32 tool where it is installed, else
  // bit by bit from its definition.
  std::string crc(const fs::path& path) {
    if (run("command -v crc32", "").status == 0) return tool("crc32", path);
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t byte : read_file(path)) {
      c ^= byte;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", ~c);
    return digits;
  }

  // The figures of the file at `path` as the standard tools give them, in
  // the block's lines behind `prefix`.
  std::string figures(const std::string& prefix, const fs::path& path) {
    return prefix + "size: " + std::to_string(fs::file_size(path)) + "\n" + prefix +
           "crc32: " + crc(path) + "\n" + prefix + "md5: " + tool("md5sum", path) + "\n" + prefix +
           "sha1: " + tool("sha1sum", path) + "\n" + prefix + "sha256: " + tool("sha256sum", path) +
           "\n";
  }

  // The block fdsinfo should print for `name`, worked out by the standard
  // tools: the headerless figures from a file of the bytes behind the header.
  std::string expected_block(const std::string& name, const std::string& header_line, bool header) {
    const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : dir_ / name;
    std::string whole = figures("", path);
    const std::size_t crc_line = whole.find("crc32: ");
    whole.insert(crc_line, "header: " + header_line + "\n");
    fs::path bare = path;
    if (header) {
      const bytes all = read_file(path);
      bare = root_ / "headerless.bin";
      write_file(bare, bytes(all.begin() + 16, all.end()));
    }
    return "file: " + name + "\n" + whole + figures("headerless-", bare) + "\n";
  }
};

constexpr char kWithHeader[] = "yes (16 bytes, left out of the headerless figures)";
constexpr char kWithout[] = "no (the headerless figures are the whole file's)";
constexpr char kNoImage[] = "no (not a disk image; the headerless figures are the whole file's)";

// Every real image, and each without its header; images built in code that
// span several of the windows the file is read in (a header that shifts the
// second run against them), one whose last side is cut short, and one whose
// header shows only in its first byte: each in one run, one block each, every
// figure the standard tools' own.
TEST_F(Hashes, EveryFigureIsTheStandardToolsOwn) {
  SHARED_IMAGES_OR_SKIP(images);
  struct named {
    std::string name;
    const char* header_line;
  };
  std::vector<named> files;
  for (const char* real : {"ca65-example.fds", "audio-test-db.fds", "famistudio-fds-template.fds",
                           "famistudio-fds-patched.fds"}) {
    const bytes image = read_file(images / real);
    ASSERT_EQ(image[0], 'F') << real;
    files.push_back({(images / real).string(), kWithHeader});
    const std::string bare = std::string("bare-") + real;
    write_file(dir_ / bare, bytes(image.begin() + 16, image.end()));
    files.push_back({bare, kWithout});
  }
  const std::vector<side_fixture> many(40, test_support::large_three_files());
  write_file(dir_ / "many.fds", build_image(many, true));  // 2.5 MiB behind its header
  files.push_back({"many.fds", kWithHeader});
  write_file(dir_ / "many-bare.fds", build_image(many, false));
  files.push_back({"many-bare.fds", kWithout});
  bytes cut =
      build_image({test_support::large_three_files(), test_support::small_three_files()}, false);
  cut.resize(65500 + 400);  // the second side ends behind its files
  write_file(dir_ / "cut.fds", cut);
  files.push_back({"cut.fds", kWithout});

  std::string args = "--hash";
  std::string expected;
  for (const named& file : files) {
    args += " '" + file.name + "'";
    expected += expected_block(file.name, file.header_line,
                               std::string_view(file.header_line) == kWithHeader);
  }
  const outcome r = fdsinfo(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
}

// A file that is no disk image is hashed as it is, with nothing left out, and
// the sentence every other mode refuses it with as a warning; a file that
// cannot be read is said so and the others go on, with status 1.
TEST_F(Hashes, FilesThatAreNoImageOrCannotBeRead) {
  write_file(dir_ / "game.fds", build_image({test_support::small_three_files()}, true));
  write_file(dir_ / "notes.txt", std::string(70'000, 'x'));
  write_file(dir_ / "tiny.bin", "FDS");
  write_file(dir_ / "empty.bin", "");
  // A header in front of bytes none of whose sides is a disk side.
  bytes headed = test_support::image_header(1);
  const bytes other = test_support::other_file("\x89PNG\r\n\x1a\n", 65500);
  headed.insert(headed.end(), other.begin(), other.end());
  write_file(dir_ / "headed.bin", headed);
  fs::create_directory(dir_ / "folder");
  struct {
    const char* name;
    std::string block;  // empty: no block
    std::string err;    // what follows "fdsinfo: "
  } cases[] = {
      {"notes.txt", expected_block("notes.txt", kNoImage, false),
       "warning: Not a disk image: notes.txt holds no disk side: its one side does not start "
       "with a disk information block (block code 01 and *NINTENDO-HVC*)"},
      {"tiny.bin", expected_block("tiny.bin", kNoImage, false),
       "warning: Not a disk image: tiny.bin is 3 (3) bytes long, neither whole sides nor a "
       "header and sides"},
      {"empty.bin", expected_block("empty.bin", kNoImage, false),
       "warning: Not a disk image: empty.bin holds no disk side: it is 0 (0) bytes long, and a "
       "side takes ffdc (65500)"},
      {"headed.bin", expected_block("headed.bin", kNoImage, false),
       "warning: Not a disk image: headed.bin holds no disk side: its one side does not start "
       "with a disk information block (block code 01 and *NINTENDO-HVC*)"},
      {"missing.fds", "", "Can't open file missing.fds: No such file or directory"},
      {"folder", "", "Can't open file folder: Is a directory"},
  };
  const std::string game = expected_block("game.fds", kWithHeader, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const outcome r = fdsinfo(std::string("--hash game.fds ") + c.name + " game.fds");
    EXPECT_EQ(r.status, c.block.empty() ? 1 : 0);
    EXPECT_EQ(r.out, game + c.block + game);
    EXPECT_EQ(r.err, "fdsinfo: " + std::string(c.err) + "\n");
    if (!c.block.empty() && c.err.find("warning: Not a disk image") == 0) {
      // The sentence is the one the table refuses the file in.
      EXPECT_EQ(fdsinfo(c.name).err, "fdsinfo: " + c.err.substr(9) + "\n");
    }
  }
}

// Names are shown as every message shows them; an image through a pipe is
// held whole, as every mode holds one, and gives the same figures.
TEST_F(Hashes, NamesShownSafelyAndPipesRead) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "Unix names and pipes";
  const bytes image = build_image({test_support::small_three_files()}, true);
  write_file(dir_ / "game.fds", image);
  write_file(dir_ / "a\x1b[2Jb.fds", image);
  const std::string block = expected_block("game.fds", kWithHeader, true);
  const std::string figures = block.substr(block.find('\n') + 1);
  const outcome named = fdsinfo("--hash 'a\x1b[2Jb.fds'");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "file: a\\x1b[2Jb.fds\n" + figures);
  const outcome piped = run("{ cat game.fds | '" FDSINFO_PATH "' --hash /dev/stdin; }", "");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "file: /dev/stdin\n" + figures);
}

TEST_F(Hashes, UsageMistakes) {
  const std::string usage = test_support::kFdsinfoUsage;
  for (const auto& [args, message] : {std::pair{"--hash", "--hash needs an image"},
                                      {"--hash --list a.fds", test_support::kFdsinfoOneMode},
                                      {"--hash a.fds --files d", "--files goes with --verify"}}) {
    const outcome r = fdsinfo(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err, std::string("fdsinfo: ") + message + "\n" + usage) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

}  // namespace
