// A side rebuilt from its manifest through the built programs: fdsinfo
// --extract writes the folder and its files.txt, the test edits them as a
// translator would, expander --files rebuilds the side, and the test's own
// reader finds every file of the copy with its line's fields and its .bin's
// data; fdsinfo --check DIR and --verify --files say the same.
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

namespace {

namespace fs = std::filesystem;
using test_support::outcome;

std::string read_file(const fs::path& path) {
  const test_support::bytes bytes = test_support::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}
using test_support::write_file;

// One file line, as the test reads it.
struct line {
  int index = 0, id = 0, kind = 0, load = 0;
  std::string name;  // 8 bytes
};

struct manifest {
  std::vector<std::string> head;  // boot and count lines, as written
  std::vector<line> files;
};

int hex(const std::string& text) { return static_cast<int>(std::stoul(text, nullptr, 16)); }

std::string safe(const std::string& name) {
  std::string text;
  for (const char c : name)
    text += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return text;
}

std::string two_hex(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

std::string bin_name(const line& file) {
  return two_hex(file.index) + "-" + safe(file.name) + ".bin";
}

manifest read_manifest(const fs::path& path) {
  manifest read;
  std::istringstream text(read_file(path));
  for (std::string row; std::getline(text, row);) {
    row = row.substr(0, row.find(';'));
    std::istringstream words(row);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w.size() == 2) {
      read.head.push_back(row);
      continue;
    }
    line file{hex(w[0]), hex(w[1]), 0, hex(w[4]), ""};
    for (std::size_t i = 0; i < w[2].size(); ++i) {
      if (w[2][i] == '\\') {
        file.name += static_cast<char>(hex(w[2].substr(i + 2, 2)));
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

std::string name_column(const std::string& name) {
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

void write_manifest(const fs::path& path, const manifest& m) {
  std::string text = "; edited by the test\n";
  for (const std::string& row : m.head) text += row + "\n";
  static const char* kKinds[] = {"PRG", "CHR", "VRAM"};
  for (const line& file : m.files) {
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
std::vector<copy_file> read_copy_side(const std::string& image, std::size_t count_wanted) {
  const std::size_t start = image.size() % 65500 == 16 ? 16 : 0;
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(image.at(start + at));
  };
  std::vector<copy_file> files;
  std::size_t at = 58;
  for (std::size_t i = 0; i < count_wanted; ++i) {
    EXPECT_EQ(byte(at), 3) << "file " << i;
    copy_file file;
    file.number = byte(at + 1);
    file.id = byte(at + 2);
    file.name = image.substr(start + at + 3, 8);
    file.load = byte(at + 11) | byte(at + 12) << 8;
    const std::size_t size = byte(at + 13) | byte(at + 14) << 8;
    file.kind = byte(at + 15);
    EXPECT_EQ(byte(at + 16), 4) << "file " << i;
    file.data = image.substr(start + at + 17, size);
    files.push_back(file);
    at += 17 + size;
  }
  return files;
}

class Rebuild : public test_support::program_test {
 protected:
  fs::path side1() const { return dir_ / "files/side1"; }
  manifest extract(const std::string& image) {
    fs::remove_all(dir_ / "files");
    fs::remove(dir_ / "out.fds");
    const outcome r = fdsinfo("--extract " + image + " files");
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
      if (renumbered) {
        EXPECT_EQ(copy[i].number, static_cast<int>(i));
      }
      EXPECT_EQ(copy[i].id, m.files[i].id);
      EXPECT_EQ(copy[i].name, m.files[i].name);
      EXPECT_EQ(copy[i].kind, m.files[i].kind);
      EXPECT_EQ(copy[i].load, m.files[i].load);
      EXPECT_EQ(copy[i].data, read_file(side1() / bin_name(m.files[i])));
    }
    const outcome verified = fdsinfo("--verify " + image + " out.fds --files files");
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_NE(verified.out.find("Side 1 is rebuilt from its manifest, compared byte for byte.\n"),
              std::string::npos)
        << verified.out;
    // The image merely expanded is not the rebuild.
    write_file(dir_ / "empty.txt", ";9\r\n");
    ASSERT_EQ(expand_command(image + " plain.fds empty.txt").status, 0);
    const outcome plain = fdsinfo("--verify " + image + " plain.fds --files files");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("side 1 is not the side its manifest rebuilds: side offset "),
              std::string::npos)
        << plain.out;
    EXPECT_EQ(fdsinfo("--check files " + image).status, 0);
  }
};

std::vector<fs::path> real_images(const fs::path& images) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() == ".fds") found.push_back(entry.path());
  }
  return found;
}

// Each edit a translator makes, on every real image: the copy holds what the
// manifest says.
TEST_F(Rebuild, AddedRemovedMovedAndRetaggedFilesGoInOnRealImages) {
  SHARED_IMAGES_OR_SKIP(images);
  struct edit {
    const char* what;
    bool renumbered;
    std::function<void(manifest&, const fs::path&)> make;
    const char* said;  // by the run, of the side
  };
  const std::vector<edit> edits = {
      {"a file added", true,
       [](manifest& m, const fs::path& side) {
         m.files.push_back({0x40, 0x40, 0, 0x6800, std::string("FONT2\0\0\0", 8)});
         write_file(side / bin_name(m.files.back()), std::string(300, 'F'));
       },
       "1 file added"},
      {"the last file removed", true,
       [](manifest& m, const fs::path& side) {
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       "1 file removed"},
      {"the last file moved first", true,
       [](manifest& m, const fs::path&) {
         m.files.insert(m.files.begin(), m.files.back());
         m.files.pop_back();
       },
       "1 file moved"},
      {"the first file retagged", false,
       [](manifest& m, const fs::path& side) {
         line& file = m.files.front();
         const fs::path old_bin = side / bin_name(file);
         file.id = 0x33;
         file.kind = 0x07;
         file.load = 0x1234;
         file.name = "RENAMED1";
         fs::rename(old_bin, side / bin_name(file));
       },
       "1 file retagged"},
  };
  for (const fs::path& path : real_images(images)) {
    const std::string image = "'" + path.string() + "'";
    for (const edit& each : edits) {
      SCOPED_TRACE(path.filename().string() + ": " + each.what);
      manifest m = extract(image);
      each.make(m, side1());
      write_manifest(side1() / "files.txt", m);
      expect_rebuilt(image, m, each.renumbered, each.said);
    }
  }
}

// The count follows the files while its line is as extracted, keeping a
// surplus; one written anew is written as it is, and warned of.
TEST_F(Rebuild, TheCountFollowsTheFilesOrIsWarnedOf) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "ca65-example.fds").string() + "'";
  manifest m = extract(image);
  m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
  write_file(side1() / bin_name(m.files.back()), "abc");
  write_manifest(side1() / "files.txt", m);
  const outcome added = expand_command("--files files " + image + " out.fds");
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(read_file(dir_ / "out.fds")[16 + 57], 7);  // 6 files, counted 7 as the image did
  struct count_case {
    const char* count;
    std::string warning;
  };
  const std::vector<count_case> cases = {
      {"count 03",
       "expander: warning: side 1: count 3 (files/side1/files.txt, line 3) is below the 6 files "
       "listed: the disk's own loader reads the first 3 and never those from line 7 on (FILE3..., "
       "CHR at 1000)\n"},
      {"count 09",
       "expander: warning: side 1: count 9 (files/side1/files.txt, line 3) is above the 6 files "
       "listed: the disk's own loader looks for 3 files more, which are not there\n"},
      {"count 07", ""},  // the surplus the image had
  };
  for (const count_case& each : cases) {
    SCOPED_TRACE(each.count);
    m.head[1] = each.count;
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files " + image + " out.fds");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, each.warning.empty()
                         ? ""
                         : each.warning + "expander: warning: fdsinfo --check files " +
                               image.substr(1, image.size() - 2) + " says more\n");
    EXPECT_EQ(read_file(dir_ / "out.fds")[16 + 57], hex(std::string(each.count).substr(6)));
  }
}

// An edit of the side's head or of a file's header alone is a change: the
// check names it, by its line and by the .bin the folder holds, and counts it
// as the expander makes it.
TEST_F(Rebuild, TheCheckCountsHeadAndHeaderChanges) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string image = "'" + (images / "famistudio-fds-template.fds").string() + "'";
  struct change_case {
    const char* what;
    std::function<void(manifest&, const fs::path&)> make;
    std::string line;     // of the check's Files block
    std::string closing;  // the check's closing words, from "changes "
    std::string said;     // by the run, of the side
  };
  const std::vector<change_case> cases = {
      {"the boot file code", [](manifest& m, const fs::path&) { m.head[0] = "boot 00"; },
       "  side1/files.txt, line 2: changes the boot file code from 6 to 0\n",
       "changes the boot file code of side 1 with it.\n", "the boot file code now 0"},
      {"the file count", [](manifest& m, const fs::path&) { m.head[1] = "count 00"; },
       "  side1/files.txt, line 3: changes the file count from 6 to 0\n",
       "changes the file count of side 1 with it.\n", "the file count now 0"},
      {"both, and a file's data",
       [](manifest& m, const fs::path& side) {
         m.head = {"boot 03", "count 05"};
         write_file(side / "01-TOC_____.bin", std::string(0x1C0, 'T'));
       },
       "  side1/files.txt, line 3: changes the file count from 6 to 5\n",
       "changes 1 file and the boot file code and the file count of side 1 with it.\n",
       "the boot file code now 3, the file count now 5"},
      {"a kind, to one of no memory", [](manifest& m, const fs::path&) { m.files[0].kind = 0xC7; },
       "  side1/00-CODE____.bin: unchanged data; its header block rebuilt from line 4 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
      {"the licence file's kind", [](manifest& m, const fs::path&) { m.files[5].kind = 0; },
       "  side1/05-KYODAKU-.bin: unchanged data; its header block rebuilt from line 9 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
      {"a name, and its .bin renamed to match",
       [](manifest& m, const fs::path& side) {
         fs::rename(side / "01-TOC_____.bin", side / "01-STORY___.bin");
         m.files[1].name = "STORY...";
       },
       "  side1/01-STORY___.bin: unchanged data; its header block rebuilt from line 5 of "
       "files.txt\n",
       "changes 1 file with it.\n", "1 file retagged"},
  };
  for (const change_case& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract(image);
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome checked = fdsinfo("--check files " + image);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find(each.line), std::string::npos) << checked.out;
    EXPECT_TRUE(checked.out.ends_with(each.closing)) << checked.out;
    const outcome r = expand_command("--files files " + image + " out.fds");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(
        r.out.find("DONE ALL FILES ON ONE SIDE.\nSide 1 rebuilt from files/side1/files.txt: " +
                   each.said + ".\n"),
        std::string::npos)
        << r.out;
  }
}

// --verify --files says what the folder did to the copy: new contents only
// where a file got some, sides rebuilt as such, and the files that grew on a
// rebuilt side named as on any other.
TEST_F(Rebuild, VerifySaysWhatTheFolderDid) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string one = read_file(images / "famistudio-fds-template.fds");
  const std::string side = one.substr(16) + std::string(65500 - (one.size() - 16), '\0');
  write_file(dir_ / "two.fds", side + side);
  const fs::path side2 = dir_ / "files/side2";
  struct verify_case {
    const char* what;
    std::function<void(manifest&)> make;
    std::string report;
  };
  const std::vector<verify_case> cases = {
      {"a file grown and moved",
       [&](manifest& m) {
         std::swap(m.files[0], m.files[1]);
         write_file(side2 / "00-CODE____.bin",
                    read_file(side2 / "00-CODE____.bin") + std::string(0xAE, '\0'));
       },
       "out.fds is a faithful expansion of two.fds with the new contents from the folder files.\n"
       "Files given new contents (numbers are hexadecimal):\n"
       "  side 2, file 0 CODE....: grew from 1452 (5202) to 1500 (5376), as expected\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"a file removed",
       [&](manifest& m) {
         fs::remove(side2 / "01-TOC_____.bin");
         m.files.erase(m.files.begin() + 1);
       },
       "out.fds is a faithful expansion of two.fds with side 2 rebuilt from the folder files.\n"
       "No file grew.\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"a file added",
       [&](manifest& m) {
         m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
         write_file(side2 / "40-FONT2___.bin", "abc");
       },
       "out.fds is a faithful expansion of two.fds with the new contents from the folder files.\n"
       "No file grew.\n"
       "Side 2 is rebuilt from its manifest, compared byte for byte.\n"},
      {"nothing", [](manifest&) {},
       "out.fds is a faithful expansion of two.fds with the folder files (it changes no file).\n"
       "No file grew.\n"},
  };
  for (const verify_case& each : cases) {
    SCOPED_TRACE(each.what);
    extract("two.fds");
    manifest m = read_manifest(side2 / "files.txt");
    each.make(m);
    write_manifest(side2 / "files.txt", m);
    ASSERT_EQ(expand_command("--files files two.fds out.fds").status, 0);
    const outcome verified = fdsinfo("--verify two.fds out.fds --files files");
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.out, each.report);
  }
}

// What a folder and its manifest may not do is refused by name before
// anything is written, by the run and by fdsinfo --check DIR alike.
TEST_F(Rebuild, MismatchesAndOverflowsAreRefusedLeavingNothing) {
  SHARED_IMAGES_OR_SKIP(images);
  // Two sides: the first gets too much, the second has the room.
  const std::string one = read_file(images / "famistudio-fds-template.fds");
  write_file(dir_ / "two.fds", one.substr(16) + std::string(65500 - (one.size() - 16), '\0') +
                                   one.substr(16) + std::string(65500 - (one.size() - 16), '\0'));
  struct refusal {
    const char* what;
    std::function<void(manifest&, const fs::path&)> make;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {"a .bin without a line", [](manifest& m, const fs::path&) { m.files.pop_back(); },
       "side1/05-KYODAKU-.bin has no line in files/side1/files.txt: restore its line to keep the "
       "file, or remove the .bin too to remove the file"},
      {"a line without its .bin",
       [](manifest&, const fs::path& side) { fs::remove(side / "02-VECTORS_.bin"); },
       "Line 6 of files/side1/files.txt names file 02 VECTORS_, whose .bin "
       "side1/02-VECTORS_.bin is missing: restore the .bin, or remove the line too to remove the "
       "file"},
      {"an added line without its .bin",
       [](manifest& m, const fs::path&) {
         m.files.push_back({0x40, 0x40, 0, 0x6800, "FONT2___"});
       },
       "Line 10 of files/side1/files.txt names file 40 FONT2___, whose .bin "
       "side1/40-FONT2___.bin is missing: write its .bin side1/40-FONT2___.bin to add the file, "
       "or remove the line"},
      {"a .bin named for another line",
       [](manifest& m, const fs::path&) { m.files[1].name = "INDEX..."; },
       "side1/01-TOC_____.bin does not match line 5 of files/side1/files.txt, which names file 01 "
       "INDEX___: its .bin is 01-INDEX___.bin"},
      {"a side over its length",
       [](manifest& m, const fs::path& side) {
         m.files.push_back({0x40, 0x40, 0, 0x6000, "HUGE...."});
         write_file(side / "40-HUGE____.bin", std::string(0xFFFF, 'H'));
       },
       "Side 1 does not fit: the files files/side1/files.txt lists need 37d0 (14288) bytes more "
       "than a side holds, ffdc (65500) bytes, from line 10 on (HUGE...., PRG at 6000); side 2 "
       "has that much room"},
  };
  for (const refusal& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract("two.fds");
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files two.fds out.fds");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(each.message + "\n")) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    const outcome checked = fdsinfo("--check files two.fds");
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("  " + each.message + "\n"), std::string::npos) << checked.out;
  }
  // The manifest itself: the reader's own refusals pass through with their
  // line; one too large is not read, one that is a link not followed.
  const std::vector<std::pair<std::function<void()>, std::string>> manifests = {
      {[&] { write_file(side1() / "files.txt", "boot 0g\ncount 06\n"); },
       "Bad line in manifest files/side1/files.txt, line 1: \"boot 0g\" (character 7 is \"g\", "
       "not a hexadecimal digit)"},
      {[&] {
         std::string text = "boot 06\ncount 06\n";
         for (int i = 0; i < 0x100; ++i) {
           text += two_hex(i) + " " + two_hex(i) + " N" + two_hex(i) + " PRG 6000 0\n";
         }
         write_file(side1() / "files.txt", text);
       },
       "Bad line in manifest files/side1/files.txt, line 258: \"FF FF NFF PRG 6000 0\" (a 256th "
       "file line: a side counts at most ff (255) files, its file count being one byte)"},
      {[&] { write_file(side1() / "files.txt", std::string(0x100001, ';')); },
       "files/side1/files.txt is 100001 (1048577) bytes long, above 100000 (1048576), more than a "
       "manifest of a side's files takes"},
      {[&] {
         fs::rename(side1() / "files.txt", dir_ / "elsewhere.txt");
         fs::create_symlink(dir_ / "elsewhere.txt", side1() / "files.txt");
       },
       "side1/files.txt is a symbolic link, not a file: only plain files are read"},
  };
  for (const auto& [edit, message] : manifests) {
    SCOPED_TRACE(message);
    extract("two.fds");
    edit();
    const outcome bad = expand_command("--files files two.fds out.fds");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.ends_with(message + "\n")) << bad.out;
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    EXPECT_EQ(fdsinfo("--check files two.fds").status, 1);
  }
}

// What the loader and the BIOS make of a rebuilt side is warned of, naming
// the line; the copy is written all the same, and --check DIR says so with
// status 0.
TEST_F(Rebuild, LoadRangesBootIdsAndTheLicenceFileAreWarnedOf) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string template_image = "'" + (images / "famistudio-fds-template.fds").string() + "'";
  struct warning_case {
    const char* what;
    std::string image;
    std::function<void(manifest&, const fs::path&)> make;
    std::string warning;  // "" for none
  };
  const std::vector<warning_case> cases = {
      {"the licence file removed", template_image,
       [](manifest& m, const fs::path& side) {
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       "side 1: files/side1/files.txt has no line for the side's licence file 05 (KYODAKU-, VRAM "
       "at 2800), which the BIOS checks at boot: the game then stops with a disk error"},
      {"the licence file changed", template_image,
       [](manifest& m, const fs::path& side) {
         std::swap(m.files[0], m.files[1]);
         write_file(side / "05-KYODAKU-.bin", std::string(0xE0, 'K'));
       },
       "side 1: files/side1/files.txt, line 9 (KYODAKU-, VRAM at 2800): the side's licence file, "
       "which the BIOS checks at boot, has new contents: the game then stops with a disk error"},
      {"a boot file into the BIOS's range", template_image,
       [](manifest& m, const fs::path&) { m.files[1].load = 0xDFF0; },
       "side 1: files/side1/files.txt, line 5 (TOC....., PRG at dff0): its load range dff0-e1af "
       "now reaches e000-ffff, the BIOS's own range, which a load cannot write"},
      {"two boot files with one ID", template_image,
       [](manifest& m, const fs::path&) { m.files[4].id = 3; },
       "side 1: files/side1/files.txt, line 8 (CHR1...., CHR at 1000) has ID 3, as line 7 "
       "(CHR0...., CHR at 0000) has: two files loaded at boot (at or below the boot file code 6) "
       "with one ID"},
      {"a boot file into another", template_image,
       [](manifest& m, const fs::path&) { m.files[4].load = 0x0800; },
       "side 1: files/side1/files.txt, line 8 (CHR1...., CHR at 0800): its load range 0800-17ff "
       "now reaches into that of line 7 (CHR0...., CHR at 0000), 0000-0fff; both load at boot "
       "(IDs 4 and 3, at or below the boot file code 6)"},
      {"new contents in free space on a rebuilt side",
       "'" + (images / "ca65-example.fds").string() + "'",
       [](manifest& m, const fs::path& side) {
         write_file(side / "05-________.bin", "xyz");
         m.files[1].id = 7;
       },
       "side 1: the new contents of counted file 05, which lies in free space, are not written: a "
       "side rebuilt from files/side1/files.txt keeps its free space as it is"},
      // A side that boots without a licence file, past the check by a
      // 1-byte boot file at 2000.
      {"a side without a licence file", "'" + (images / "ca65-example.fds").string() + "'",
       [](manifest& m, const fs::path& side) {
         fs::remove(side / bin_name(m.files.back()));
         m.files.pop_back();
       },
       ""},
  };
  for (const warning_case& each : cases) {
    SCOPED_TRACE(each.what);
    manifest m = extract(each.image);
    each.make(m, side1());
    write_manifest(side1() / "files.txt", m);
    const outcome r = expand_command("--files files " + each.image + " out.fds");
    ASSERT_EQ(r.status, 0) << r.out;
    const outcome checked = fdsinfo("--check files " + each.image);
    EXPECT_EQ(checked.status, 0) << checked.out;
    if (each.warning.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(checked.out.find("warning"), std::string::npos) << checked.out;
    } else {
      EXPECT_TRUE(r.err.starts_with("expander: warning: " + each.warning + "\n")) << r.err;
      EXPECT_NE(checked.out.find("    warning: " + each.warning + "\n"), std::string::npos)
          << checked.out;
    }
    EXPECT_EQ(fdsinfo("--verify " + each.image + " out.fds --files files").status, 0);
  }
}

}  // namespace
