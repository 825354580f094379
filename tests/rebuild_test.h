// The fixture of the end-to-end tests of a side rebuilt from its manifest:
// the test's own reading and writing of files.txt, its own walk of the
// copy's first side, and the check that a rebuilt copy holds the lines'
// files, says so and verifies.
#ifndef TESTS_REBUILD_TEST_H_
#define TESTS_REBUILD_TEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace rebuild_tests {

namespace fs = std::filesystem;
using test_support::outcome;

// Builds the string from iterators, so zero bytes inside an image or data file are kept and whole
// files can be compared with ==.
inline std::string read_file(const fs::path& path) {
  const test_support::bytes bytes = test_support::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}
using test_support::write_file;

// One file line, as the test reads it.
struct line {
  int index = 0, id = 0, kind = 0, load = 0;
  std::string name;  // 8 bytes
};

// The head goes back out exactly as read, so adding or dropping entries in files leaves the count
// line unchanged.
struct manifest {
  std::vector<std::string> head;  // boot and count lines, as written
  std::vector<line> files;
};

// std::stoul throws when the text does not begin with a number, so a malformed column ends the
// test with an exception.
inline int hex(const std::string& text) { return static_cast<int>(std::stoul(text, nullptr, 16)); }

// Replaces byte for byte, so the length stays the same: "A.B C" gives "A_B_C".
inline std::string safe(const std::string& name) {
  std::string text;
  for (const char c : name)
    text += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return text;
}

// Only the low eight bits are shown: 0x1A3 gives "A3". Wider values are split by the caller.
inline std::string two_hex(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Index 10 with the name "KYO.DAT " gives "0A-KYO_DAT_.bin".
inline std::string bin_name(const line& file) {
  return two_hex(file.index) + "-" + safe(file.name) + ".bin";
}

// Rows of two words go to the head and longer ones become files. A file row needs at least five
// columns, as they are indexed without a check.
inline manifest read_manifest(const fs::path& path) {
  manifest read;
  std::istringstream text(read_file(path));
  for (std::string row; std::getline(text, row);) {
    // Cutting at ';' cannot damage a name that name_column wrote, since it escapes that character
    // and spaces as well. Without a ';', find gives npos and the whole row stays.
    row = row.substr(0, row.find(';'));
    std::istringstream words(row);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w.size() == 2) {
      read.head.push_back(row);
      continue;
    }
    // The columns are index, id, name, kind and load; a sixth is ignored. Name and kind are filled
    // in below.
    line file{hex(w[0]), hex(w[1]), 0, hex(w[4]), ""};
    for (std::size_t i = 0; i < w[2].size(); ++i) {
      if (w[2][i] == '\\') {
        file.name += static_cast<char>(hex(w[2].substr(i + 2, 2)));
        // The escape is four characters, a backslash, x and two digits; the loop's own step passes
        // the fourth. "\x2E" becomes one '.'.
        i += 3;
      } else {
        file.name += w[2][i];
      }
    }
    file.kind = w[3] == "PRG" ? 0 : w[3] == "CHR" ? 1 : w[3] == "VRAM" ? 2 : hex(w[3]);
    read.files.push_back(file);
  }
  return read;
}

// The inverse of the name decoding in read_manifest. The backslash is escaped too, so decoding
// stays unambiguous: "A B\" gives "A\x20B\x5C". Unlike in safe, a dot stays as it is.
inline std::string name_column(const std::string& name) {
  std::string text;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
      text += c;
    } else {
      text += "\\x" + two_hex(static_cast<unsigned char>(c));
    }
  }
  return text;
}

inline void write_manifest(const fs::path& path, const manifest& m) {
  std::string text = "; edited by the test\n";
  for (const std::string& row : m.head) text += row + "\n";
  static const char* kKinds[] = {"PRG", "CHR", "VRAM"};
  for (const line& file : m.files) {
    // Kinds from 3 up are written as hex digits, which read_manifest accepts in place of a word.
    // The load address goes out high byte first, 0x60A2 as "60A2".
    text += two_hex(file.index) + " " + two_hex(file.id) + " " + name_column(file.name) + " " +
            (file.kind < 3 ? kKinds[file.kind] : two_hex(file.kind)) + " " +
            two_hex(file.load >> 8) + two_hex(file.load & 0xFF) + " 0\n";
  }
  write_file(path, text);
}

// The copy's first side, walked by the test: every file's fields and data.
struct copy_file {
  int number = 0, id = 0, kind = 0, load = 0;
  std::string name, data;
};
// The number of files comes from the caller, not from the image's count block. Reading a field
// past the end throws through at().
inline std::vector<copy_file> read_copy_side(const std::string& image, std::size_t count_wanted) {
  // Sides are 65500 bytes, so a remainder of 16 means an image header stands in front.
  const std::size_t start = image.size() % 65500 == 16 ? 16 : 0;
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(image.at(start + at));
  };
  std::vector<copy_file> files;
  // The first file header follows the 56-byte disk info block and the 2-byte file count block.
  std::size_t at = 58;
  for (std::size_t i = 0; i < count_wanted; ++i) {
    EXPECT_EQ(byte(at), 3) << "file " << i;
    copy_file file;
    file.number = byte(at + 1);
    file.id = byte(at + 2);
    file.name = image.substr(start + at + 3, 8);
    // Low byte first: 00 60 is 0x6000.
    file.load = byte(at + 11) | byte(at + 12) << 8;
    const std::size_t size = byte(at + 13) | byte(at + 14) << 8;
    file.kind = byte(at + 15);
    EXPECT_EQ(byte(at + 16), 4) << "file " << i;
    file.data = image.substr(start + at + 17, size);
    files.push_back(file);
    // Passes the 16-byte file header, the data block's code and the data: a 40-byte file at 58
    // puts the next at 115.
    at += 17 + size;
  }
  return files;
}

// A test calls extract first, may then change the manifest or data files under files/side1, and
// passes the resulting lines to expect_rebuilt.
class Rebuild : public test_support::program_test {
 protected:
  fs::path side1() const { return dir_ / "files/side1"; }
  manifest extract(const std::string& image) {
    // Removes what an earlier extraction or rebuild in the same test left behind.
    fs::remove_all(dir_ / "files");
    fs::remove(dir_ / "out.fds");
    const outcome r = fdsinfo("--extract " + image + " files");
    // ASSERT_EQ needs a function returning void, so a failed extraction is recorded here and the
    // manifest is read regardless.
    EXPECT_EQ(r.status, 0) << r.err;
    return read_manifest(side1() / "files.txt");
  }
  // The copy holds the lines' files in their order with their data, the run
  // says what it rebuilt, and the checks agree with it.
  void expect_rebuilt(const std::string& image, const manifest& m, bool renumbered,
                      const std::string& said) {
    const outcome r = expand_command("--files files " + image + " out.fds");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(
        r.out.find("DONE ALL FILES ON ONE SIDE.\nSide 1 rebuilt from files/side1/files.txt: " +
                   said + ".\nOriginal game expanded.\n"),
        std::string::npos)
        << r.out;
    const std::vector<copy_file> copy = read_copy_side(read_file(dir_ / "out.fds"), m.files.size());
    for (std::size_t i = 0; i < m.files.size() && i < copy.size(); ++i) {
      SCOPED_TRACE("line of file " + two_hex(m.files[i].index));
      // Renumbered files carry their position in the manifest, 0, 1, 2; otherwise the stored
      // number is not checked.
      if (renumbered) {
        EXPECT_EQ(copy[i].number, static_cast<int>(i));
      }
      EXPECT_EQ(copy[i].id, m.files[i].id);
      EXPECT_EQ(copy[i].name, m.files[i].name);
      EXPECT_EQ(copy[i].kind, m.files[i].kind);
      EXPECT_EQ(copy[i].load, m.files[i].load);
      // The data file is read now, after any edit the test made, so the copy must hold the edited
      // bytes.
      EXPECT_EQ(copy[i].data, read_file(side1() / bin_name(m.files[i])));
    }
    const outcome verified = fdsinfo("--verify " + image + " out.fds --files files");
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_NE(verified.out.find("Side 1 is rebuilt from its manifest, compared byte for byte.\n"),
              std::string::npos)
        << verified.out;
    // The image merely expanded is not the rebuild.
    write_file(dir_ / "empty.txt", ";9\r\n");
    // The manifest must change the side for this part to pass: if the rebuild equalled the plain
    // expansion, the verification below would not report a difference.
    ASSERT_EQ(expand_command(image + " plain.fds empty.txt").status, 0);
    const outcome plain = fdsinfo("--verify " + image + " plain.fds --files files");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("side 1 is not the side its manifest rebuilds: side offset "),
              std::string::npos)
        << plain.out;
    EXPECT_EQ(fdsinfo("--check files " + image).status, 0);
  }
};

// Looks only directly in the folder and matches the extension in lower case; the order of the
// result is unspecified.
inline std::vector<fs::path> real_images(const fs::path& images) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() == ".fds") found.push_back(entry.path());
  }
  return found;
}

}  // namespace rebuild_tests

#endif  // TESTS_REBUILD_TEST_H_
