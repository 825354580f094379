#include "web/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/folder_in_memory.h"
#include "fdsinfo/folder_check.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/page_reply.h"

namespace fds {
namespace {

namespace fs = std::filesystem;
using test_support::build_image;
using test_support::reply;
using test_support::small_three_files;

// A .zip's top holds the folder itself, or one folder alone that is not a
// side folder, as a system's "compress" makes it; what such a system adds
// does not count.
TEST(WrappingFolder, IsTheOneFolderAtAZipsTopThatIsNoSideFolder) {
  struct {
    std::vector<std::string> paths;
    const char* folder;
  } cases[] = {
      {{"game/side1/00-BOOT____.bin", "game/side1/01-MAIN____.bin"}, "game"},
      {{"side1/00-BOOT____.bin"}, ""},
      {{"Side2/00-BOOT____.bin"}, ""},
      {{"game/side1/00-BOOT____.bin", "__MACOSX/game/._side1", ".DS_Store"}, "game"},
      {{"game/side1/00-BOOT____.bin", "notes.txt"}, ""},
      {{"a/side1/00-BOOT____.bin", "b/side1/00-BOOT____.bin"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::vector<folder_entry> entries;
    for (const std::string& path : c.paths) entries.push_back({path, {1, 2, 3}});
    EXPECT_EQ(wrapping_folder(entries), c.folder) << c.paths.size();
  }
}

// The manifest `entry` holds, its lines (comments gone) edited by `edit`.
void edit_manifest(folder_entry& entry,
                   const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::uint8_t c : entry.bytes) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.starts_with(";")) lines.push_back(line);
    line.clear();
  }
  edit(lines);
  entry.bytes.clear();
  for (const std::string& kept : lines) {
    entry.bytes.insert(entry.bytes.end(), kept.begin(), kept.end());
    entry.bytes.push_back('\n');
  }
}

// Each folder is written to disk and also given as entries in memory:
// fdsinfo --check DIR's report of the one is the page's of the other, word
// for word, and the page's reply keeps to the contract.
class FolderInMemory : public test_support::command_test {};

TEST_F(FolderInMemory, IsJudgedAsTheSameFolderOnDisk) {
  const std::vector<std::uint8_t> image = build_image({small_three_files()}, false);
  const page_extracted out = page_extract(image);
  const auto [kind, extracted] = reply("fds_extract", out.json);
  ASSERT_EQ(kind, "extracted");
  std::vector<folder_entry> whole;
  std::size_t at = 0;
  for (const auto& file : extracted.fields.at("files").items) {
    const auto length = static_cast<std::size_t>(file.fields.at("bytes").integer);
    whole.push_back(
        {file.fields.at("path").text, {out.bytes.begin() + at, out.bytes.begin() + at + length}});
    at += length;
  }
  ASSERT_EQ(at, out.bytes.size());
  // Three .bin files, then the side's manifest.
  ASSERT_EQ(whole.size(), 4u);
  ASSERT_EQ(whole.back().path, "side1/files.txt");
  const auto changed = [&](const std::function<void(std::vector<folder_entry>&)>& edit) {
    std::vector<folder_entry> entries = whole;
    edit(entries);
    return entries;
  };
  struct {
    const char* what;
    std::vector<folder_entry> entries;
  } cases[] = {
      {"as extracted", whole},
      {"a file grown", changed([](auto& e) { e[1].bytes.resize(e[1].bytes.size() + 0x80, 7); })},
      {"a file cut short", changed([](auto& e) { e[1].bytes.resize(4); })},
      {"another file's name", changed([](auto& e) { e[1].path = "side1/01-OTHER___.bin"; })},
      {"a side the image lacks", changed([](auto& e) {
         e.push_back({"side3/00-X.bin", {1}});
       })},
      {"entries left alone", changed([](auto& e) {
         e.push_back({"notes.txt", {1}});
         e.push_back({"side1/old/01-FILE____.bin", {1}});
       })},
      {"no file", {}},
      // Through the side's manifest: lines removed, moved and added.
      {"a file removed with its line", changed([](auto& e) {
         e.erase(e.begin() + 1);
         edit_manifest(e.back(), [](auto& lines) { lines.erase(lines.begin() + 3); });
       })},
      {"two files moved", changed([](auto& e) {
         edit_manifest(e.back(), [](auto& lines) { std::swap(lines[2], lines[3]); });
       })},
      {"a file added", changed([](auto& e) {
         edit_manifest(e[3], [](auto& lines) { lines.push_back("03 07 NEW PRG 6800 0"); });
         e.push_back({"side1/03-NEW_____.bin", std::vector<std::uint8_t>(0x30, 9)});
       })},
      {"a .bin without its line", changed([](auto& e) {
         edit_manifest(e.back(), [](auto& lines) { lines.erase(lines.begin() + 3); });
       })},
      {"a line without its .bin", changed([](auto& e) { e.erase(e.begin() + 2); })},
      {"a bad line", changed([](auto& e) {
         edit_manifest(e.back(), [](auto& lines) { lines.push_back("03 G7 NEW PRG 6800 0"); });
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / "files";
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (const folder_entry& entry : c.entries) {
      fs::create_directories((folder / entry.path).parent_path());
      ASSERT_TRUE(test_support::write_file(folder / entry.path, entry.bytes));
    }
    span_source on_disk(image);
    const std::string report = check_folder(on_disk, kPageImage, folder.string()).text;
    const folder_in_memory taken(c.entries, 1, "", folder.string());
    const auto [kind, checked] =
        reply("fds_folder_check", page_folder_check(image, taken, folder.string()));
    ASSERT_EQ(kind, "folder_check");
    EXPECT_EQ(checked.fields.at("text").text, report);
    // Each file's line is its row's, the rest once where the folder is said.
    for (const auto& fate : checked.fields.at("files").items) {
      const std::string line =
          "  " + fate.fields.at("path").text + ": " + fate.fields.at("text").text + "\n";
      EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(report.ends_with(checked.fields.at("verdict").text + "\n"));
  }
}

}  // namespace
}  // namespace fds
