/*
 * Tests how the page handles folders: which folder wraps a .zip's entries, how a folder in memory
 * is judged, and what folder the page's own edits make. The last two tests start from the same
 * image, one side with three files, and read the JSON replies through reply. Files travel as
 * folder_entry lists, cut out of page_extract's bytes or made by page_edited_folder, then wrapped
 * in a folder_in_memory for page_folder_check. So the folder the edits make is judged in the same
 * way as one the user gives.
 */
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
    // Empty where nothing wraps the rest: a side folder already at the top, its first letter small
    // or capital, a file beside the one folder, two folders, or no entries.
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
  // The text must end in a newline, as a line is stored only when its newline is met.
  for (const std::uint8_t c : entry.bytes) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // Comments go before `edit` sees the lines, so the positions the cases use count only the
    // lines that remain.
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
  // `at` walks through the files' bytes, which lie end to end: the first file starts at 0, the
  // next at the first one's length.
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
    // A copy is edited, so `whole` stays as extracted for the cases after it.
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
         // File 1's .bin is the second entry, and its line is the fourth left in the manifest, two
         // lines standing ahead of the files' own. The manifest is still the last entry after this
         // erase, so e.back() finds it.
         e.erase(e.begin() + 1);
         edit_manifest(e.back(), [](auto& lines) { lines.erase(lines.begin() + 3); });
       })},
      {"two files moved", changed([](auto& e) {
         edit_manifest(e.back(), [](auto& lines) { std::swap(lines[2], lines[3]); });
       })},
      {"a file added", changed([](auto& e) {
         // Index 03 follows files 00 to 02. The .bin's path has to agree with the line: the same
         // index, then the name filled out to 8 characters, NEW and five underscores.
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
    // The cases share dir_: without this, files of the case before would stay on disk and not be
    // in c.entries.
    fs::remove_all(folder);
    // Needed for the case with no file, where the loop below has no path to make the folder for.
    fs::create_directory(folder);
    for (const folder_entry& entry : c.entries) {
      fs::create_directories((folder / entry.path).parent_path());
      ASSERT_TRUE(test_support::write_file(folder / entry.path, entry.bytes));
    }
    span_source on_disk(image);
    // Both sides must use the same names for the texts to be equal: kPageImage is the image's name
    // in the page's default names, and folder.string() goes to both.
    const std::string report = check_folder(on_disk, kPageImage, folder.string()).text;
    const folder_in_memory taken(c.entries, 1, "", folder.string());
    const auto [kind, checked] =
        reply("fds_folder_check", page_folder_check(image, taken, folder.string()));
    ASSERT_EQ(kind, "folder_check");
    EXPECT_EQ(checked.fields.at("text").text, report);
    // Each file's line is its row's, the rest once where the folder is said.
    for (const auto& fate : checked.fields.at("files").items) {
      // Rebuilds the row as the report prints it, two blanks before the path, to show that the
      // reply's separate fields say what its whole text says.
      const std::string line =
          "  " + fate.fields.at("path").text + ": " + fate.fields.at("text").text + "\n";
      EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(report.ends_with(checked.fields.at("verdict").text + "\n"));
  }
}

// The page's own edits make the folder a user makes by editing files.txt:
// its lines, in order, and the .bin files beside them; an edit refused
// leaves the edits as they were.
TEST(PageEdits, MakeTheFolderAUserWouldEdit) {
  const std::vector<std::uint8_t> image = build_image({small_three_files()}, false);
  const std::vector<std::uint8_t> added(0x30, 9);
  const auto add = [&](const char* id, const char* name) {
    // Copies what it captures, as the edit runs after `add` has returned and its parameters are
    // gone.
    return [=](page_edits& edits) {
      return page_add_file(image, edits, 1, id, name, "PRG", "6800", added, "files");
    };
  };
  const auto remove = [&](std::size_t place) {
    return [=](page_edits& edits) { return page_remove_file(image, edits, 1, place, "files"); };
  };
  // `place` is a line's position from 0 in the manifest as edited so far, not a file's index. A
  // file added at place 3 and moved by -1 three times passes 2 and 1 to reach 0, so each move
  // names a new place.
  const auto move = [&](std::size_t place, int by) {
    return [=](page_edits& edits) { return page_move_file(image, edits, 1, place, by, "files"); };
  };
  using edit = std::function<std::string(page_edits&)>;
  struct {
    const char* what;
    std::vector<edit> edits;
    std::vector<std::uint8_t> order;  // the lines' indexes after them
    const char* refusal;              // of the last edit, or ""
  } cases[] = {
      {"a file added", {add("7", "NEW")}, {0, 1, 2, 3}, ""},
      {"a file removed", {remove(1)}, {0, 2}, ""},
      {"a file moved up", {move(2, -1)}, {0, 2, 1}, ""},
      {"a file added, its ID typed in lower case", {add("0a", "new")}, {0, 1, 2, 3}, ""},
      {"added, then moved to the front",
       {add("07", "NEW"), move(3, -1), move(2, -1), move(1, -1)},
       {3, 0, 1, 2},
       ""},
      {"a file ID that is no number",
       {add("G1", "NEW")},
       {0, 1, 2},
       "Bad line in manifest files/side1/files.txt, line "},
      {"a name of 9 characters",
       {remove(0), add("07", "NINECHARS")},
       {1, 2},
       "the name at character 7 gives more than 8 bytes"},
      {"no name", {add("07", "")}, {0, 1, 2}, "A file added needs a name, of 1 to 8 characters"},
      {"the first file moved up", {move(0, -1)}, {0, 1, 2}, "The file cannot move there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page_edits edits;
    std::string said;
    // Each answer replaces the one before, so only the last edit's is judged; what the earlier
    // ones did shows in the order of the lines.
    for (const edit& each : c.edits) said = each(edits);
    // Part of the sentence is enough, since the message on a bad line goes on with the line's
    // number.
    if (*c.refusal) {
      EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    const auto [kind, lines] = reply("fds_side_lines", page_side_lines(image, edits, 1, "files"));
    ASSERT_EQ(kind, "side_files");
    std::vector<std::uint8_t> order;
    for (const auto& line : lines.fields.at("lines").items) {
      order.push_back(static_cast<std::uint8_t>(std::stoi(line.fields.at("index").text, 0, 16)));
      // Figures in upper case, as the manifest writes them.
      for (const char* field : {"index", "id", "load", "size"}) {
        const std::string& figure = line.fields.at(field).text;
        EXPECT_EQ(figure.find_first_of("abcdef"), std::string::npos) << field << " " << figure;
      }
    }
    EXPECT_EQ(order, c.order);
    // Where the only edit was refused, no side has been edited and there is no folder to judge.
    if (edits.sides.empty()) continue;
    // The folder holds the manifest as written and a .bin for each line.
    const std::vector<folder_entry> folder = page_edited_folder(image, edits);
    std::vector<std::string> bins;
    for (const folder_entry& entry : folder) {
      if (entry.path == "side1/files.txt") {
        // The text page_side_lines gives and the files.txt in the folder must be the same bytes.
        EXPECT_EQ(std::string(entry.bytes.begin(), entry.bytes.end()),
                  lines.fields.at("manifest").text);
      } else {
        bins.push_back(entry.path);
      }
      if (entry.path == "side1/03-NEW_____.bin") {
        EXPECT_EQ(entry.bytes, added);
      }
    }
    // Removing one of the three files leaves two, adding one makes four, and a move keeps three.
    EXPECT_EQ(bins.size(), c.order.size());
    const folder_in_memory taken(folder, 1, "", "files");
    const auto [check_kind, checked] =
        reply("fds_folder_check", page_folder_check(image, taken, "files"));
    EXPECT_EQ(checked.fields.at("refusals").items.size(), 0u) << checked.fields.at("text").text;
  }
}

}  // namespace
}  // namespace fds
