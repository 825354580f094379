// The manifest fdsinfo --extract writes beside each side's files, on every
// real image: read here by a reader of the test's own and held against the
// image's blocks as a plain walk over them finds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

class Manifest : public test_support::program_test {};

struct file_fields {
  unsigned index = 0;
  unsigned id = 0;
  std::string name;  // its 8 bytes
  unsigned kind = 0;
  unsigned load = 0;
  unsigned size = 0;
  bool operator==(const file_fields&) const = default;
};

// One side as a plain walk of its blocks finds it.
struct walked {
  unsigned boot = 0;
  unsigned count = 0;
  std::vector<file_fields> held;  // the counted files with a header block
  unsigned in_free_space = 0;     // counted files with none
  unsigned behind = 0;            // whole file blocks behind the counted ones
};

std::vector<walked> walk(const bytes& image) {
  const std::size_t side_length = 65500;
  const std::size_t start = !image.empty() && image[0] == 'F' ? 16 : 0;
  std::vector<walked> sides;
  for (std::size_t at = start; at + 58 <= image.size(); at += side_length) {
    const auto side = [&](std::size_t offset) -> int {
      return at + offset < image.size() && offset < side_length ? image[at + offset] : -1;
    };
    if (side(0) != 1) break;
    walked w;
    w.boot = static_cast<unsigned>(side(25));
    w.count = static_cast<unsigned>(side(57));
    std::size_t p = 58;
    const auto file_at = [&](std::size_t q) { return side(q) == 3 && side(q + 16) == 4; };
    for (unsigned index = 0; index < w.count; ++index) {
      if (side(p) != 3) {
        w.in_free_space = w.count - index;
        break;
      }
      file_fields f;
      f.index = index;
      f.id = static_cast<unsigned>(side(p + 2));
      for (std::size_t i = 0; i < 8; ++i) f.name += static_cast<char>(side(p + 3 + i));
      f.load = static_cast<unsigned>(side(p + 11) | side(p + 12) << 8);
      f.size = static_cast<unsigned>(side(p + 13) | side(p + 14) << 8);
      f.kind = static_cast<unsigned>(side(p + 15));
      w.held.push_back(f);
      p += 17 + f.size;
    }
    if (w.in_free_space == 0) {
      while (file_at(p)) {
        const std::size_t size = static_cast<std::size_t>(side(p + 13) | side(p + 14) << 8);
        if (p + 17 + size > side_length || at + p + 17 + size > image.size()) break;
        ++w.behind;
        p += 17 + size;
      }
    }
    sides.push_back(w);
  }
  return sides;
}

// A manifest as this test reads one: its boot and count lines, its file lines
// and its comments.
struct read_manifest {
  std::optional<unsigned> boot, count;
  std::vector<file_fields> files;
  std::vector<std::string> comments;
};

read_manifest read_text(const std::string& text) {
  read_manifest m;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.ends_with('\r')) << line;
    if (line.starts_with(";")) {
      m.comments.push_back(line);
      continue;
    }
    std::istringstream in(line);
    std::vector<std::string> columns;
    for (std::string column; in >> column;) columns.push_back(column);
    const auto hex = [](const std::string& digits) {
      return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
    };
    if (columns.size() == 2 && columns[0] == "boot") {
      m.boot = hex(columns[1]);
    } else if (columns.size() == 2 && columns[0] == "count") {
      m.count = hex(columns[1]);
    } else {
      EXPECT_EQ(columns.size(), 6u) << line;
      if (columns.size() != 6) continue;
      file_fields f;
      f.index = hex(columns[0]);
      f.id = hex(columns[1]);
      const std::string& name = columns[2];
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\') {
          EXPECT_EQ(name.substr(i, 2), "\\x") << line;
          f.name += static_cast<char>(hex(name.substr(i + 2, 2)));
          i += 3;
        } else {
          f.name += name[i];
        }
      }
      const std::string kinds[] = {"PRG", "CHR", "VRAM"};
      f.kind = 0x100;
      for (unsigned k = 0; k < 3; ++k) {
        if (columns[3] == kinds[k]) f.kind = k;
      }
      if (f.kind == 0x100) f.kind = hex(columns[3]);
      f.load = hex(columns[4]);
      f.size = hex(columns[5]);
      m.files.push_back(f);
    }
  }
  return m;
}

bool has_bin(const fs::path& side, unsigned index) {
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02x-", index);
  for (const auto& entry : fs::directory_iterator(side)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".bin")) return true;
  }
  return false;
}

// Every side of every real image gets a manifest with its boot code and its
// count as stored, and a line per counted file it holds, with that file's
// fields; a counted file in free space (ca65-example's sixth) and the files
// behind the counted ones (famistudio-fds-patched's two songs) get a comment
// and no line, their .bin files kept. The folder, unchanged, gives the
// expander no entry it names as ignored.
TEST_F(Manifest, EveryRealImageGetsOneLinePerCountedFileItHolds) {
  SHARED_IMAGES_OR_SKIP(images);
  struct {
    const char* image;
    unsigned lines;
    unsigned in_free_space;
    unsigned behind;
  } cases[] = {
      {"ca65-example.fds", 5, 1, 0},
      {"audio-test-db.fds", 4, 1, 0},
      {"famistudio-fds-template.fds", 6, 0, 0},
      {"famistudio-fds-patched.fds", 7, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const bytes image = read_file(images / c.image);
    write_file(dir_ / "game.fds", image);
    const outcome r = fdsinfo("--extract game.fds files");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<walked> sides = walk(image);
    ASSERT_EQ(sides.size(), 1u);
    const walked& w = sides[0];
    EXPECT_EQ(w.held.size(), c.lines);
    EXPECT_EQ(w.in_free_space, c.in_free_space);
    EXPECT_EQ(w.behind, c.behind);

    const bytes text = read_file(dir_ / "files/side1/files.txt");
    const read_manifest m = read_text(std::string(text.begin(), text.end()));
    EXPECT_EQ(m.boot, w.boot);
    EXPECT_EQ(m.count, w.count);
    EXPECT_EQ(m.files, w.held);
    for (const file_fields& f : m.files) EXPECT_TRUE(has_bin(dir_ / "files/side1", f.index));
    unsigned free_space_comments = 0;
    unsigned behind_comments = 0;
    for (const std::string& comment : m.comments) {
      if (comment.find("lies in free space") != std::string::npos) ++free_space_comments;
      if (comment.starts_with("; behind-")) ++behind_comments;
    }
    EXPECT_EQ(free_space_comments, c.in_free_space);
    EXPECT_EQ(behind_comments, c.behind);
    if (c.in_free_space != 0) {
      EXPECT_TRUE(has_bin(dir_ / "files/side1", c.lines));
    }

    const outcome run = expand_command("--files files game.fds copy.fds");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err.find("ignored"), std::string::npos) << run.err;
  }
}

// Every side gets its manifest, one without files as well; and the manifest
// of a name that holds bytes a line cannot show as they are gives them back
// in \xNN.
TEST_F(Manifest, EverySideGetsOneAndNamesKeepEveryByte) {
  test_support::side_fixture odd;
  odd.files = {test_support::make_file(0, 4)};
  odd.files[0].id = 0x7F;
  odd.files[0].name = std::string("A B\\;\0\xE9.", 8);
  odd.files[0].kind = 2;
  odd.files[0].load_address = 0x2800;
  write_file(dir_ / "game.fds", test_support::build_image({odd, {}}, true));
  const outcome r = fdsinfo("--extract game.fds files");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote 1 file into files\n");
  const bytes first = read_file(dir_ / "files/side1/files.txt");
  const read_manifest m = read_text(std::string(first.begin(), first.end()));
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0], (file_fields{0, 0x7F, std::string("A B\\;\0\xE9.", 8), 2, 0x2800, 4}));
  EXPECT_NE(std::string(first.begin(), first.end())
                .find("\n00 7F A\\x20B\\x5C\\x3B\\x00\\xE9. VRAM 2800 0004\n"),
            std::string::npos);
  const bytes second = read_file(dir_ / "files/side2/files.txt");
  const read_manifest empty = read_text(std::string(second.begin(), second.end()));
  EXPECT_EQ(empty.count, 0u);
  EXPECT_TRUE(empty.files.empty());
  EXPECT_EQ(test_support::names_in(dir_ / "files/side2"), (std::set<std::string>{"files.txt"}));
}

}  // namespace
