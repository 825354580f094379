// fdsinfo --patch and --apply on every real image: the round trip of a
// list's copy and of an edited one, and IPS patches judged by what they do to
// the dump they are applied to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/patch_files_test.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"
#include "tests/support/reference_patch.h"

namespace {

namespace fs = std::filesystem;
using patch_files_tests::PatchFiles;
using test_support::bytes;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

// Every real image, expanded by a list and edited through --files (file 0
// grown, a run of new text in it).
TEST_F(PatchFiles, RealImagesMakeAndTakePatches) {
  SHARED_IMAGES_OR_SKIP(images);
  for (const fs::path& image : disk_images_in(images)) {
    SCOPED_TRACE(image.filename().string());
    take_real_image(image);
    ASSERT_EQ(fdsinfo("--extract game.fds files").status, 0);
    fs::path first;
    for (const auto& file : fs::directory_iterator(dir_ / "files/side1")) {
      if (file.path().filename().string().starts_with("00-")) first = file.path();
    }
    ASSERT_FALSE(first.empty());
    bytes data = read_file(first);
    write_file(dir_ / "expand.txt",
               ";1\r\n0," + std::to_string(data.size() + 0x100) + "\r\n;9\r\n");
    ASSERT_EQ(expand_command("game.fds listed.fds expand.txt").status, 0);
    round_trip("game.fds", "listed.fds");

    const std::size_t text = data.size() / 2;
    data.resize(data.size() + 0x180, 0);
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(text), data.end() - 0x100, 0x41);
    write_file(first, data);
    ASSERT_EQ(expand_command("--files files game.fds edited.fds").status, 0);
    round_trip("game.fds", "edited.fds");
  }
}

// Where side 1's counted files' header blocks start in an image with a
// header.
std::vector<std::size_t> header_blocks(const bytes& image) {
  std::vector<std::size_t> found;
  std::size_t at = 16 + 58;
  for (std::size_t i = 0; i < image[16 + 57] && at + 17 <= image.size() && image[at] == 3; ++i) {
    found.push_back(at);
    at += 17 + (image[at + 13] | image[at + 14] << 8);
  }
  return found;
}

// An IPS patch holds no checksums, so it is judged by what it does to the
// original it is applied to, on every real image (game.fds, with its header,
// and bare.fds, the same without it). One made for the other dump shows by
// the side it breaks where that dump's stays whole, or by the header it
// writes over game.fds's own: refused, with the command that makes the dump
// it is for. --patch makes no patch across a header change, nor one --apply
// would refuse on its own original; the rest apply, a side they break named
// in a warning.
TEST_F(PatchFiles, IpsPatchesOnRealImagesAreJudgedByWhatTheyDo) {
  SHARED_IMAGES_OR_SKIP(images);
  const std::string add_header =
      "fdsinfo: An IPS patch cannot add an image header, as copy.fds does to the original: make "
      "the copy without one (expander --no-header copy.fds FIXED) and patch to FIXED, or make a "
      ".bps patch, whose checksums tell the two dumps apart\n";
  const std::string for_bare =
      ": an IPS patch holds no checksums, and this one was not made for game.fds as it is: the "
      "patch is for game.fds without its 16-byte image header; make that image with expander "
      "--no-header game.fds FIXED and apply the patch to FIXED\n";
  const std::string for_headered =
      ": an IPS patch holds no checksums, and this one was not made for bare.fds as it is: the "
      "patch is for bare.fds with a 16-byte image header; make that image with expander --header "
      "bare.fds FIXED and apply the patch to FIXED\n";
  for (const fs::path& image : disk_images_in(images)) {
    SCOPED_TRACE(image.filename().string());
    take_real_image(image);
    ASSERT_EQ(expand_command("--no-header game.fds bare.fds").status, 0);
    const bytes game = read_file(dir_ / "game.fds");
    const bytes bare = read_file(dir_ / "bare.fds");
    const std::vector<std::size_t> files = header_blocks(game);
    ASSERT_GE(files.size(), 2u);
    const std::size_t file1 = files[1];
    ASSERT_GE(file1 - files[0], 17u + 16u);  // file 0 holds 16 bytes of data at least
    const auto edited = [](bytes image, std::size_t at, std::string_view with) {
      std::copy(with.begin(), with.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
      return image;
    };
    // A list that grows the first file, made into a copy with a header of
    // bare.fds; the copy's patch by a tool that checks nothing.
    write_file(dir_ / "l.txt", ";1\r\n0,2000\r\n;9\r\n");
    ASSERT_EQ(expand_command("--header bare.fds grown.fds l.txt").status, 0);
    const bytes grown = read_file(dir_ / "grown.fds");
    write_file(dir_ / "across.ips", test_support::reference_make_ips(bare, grown));

    const struct {
      const char* what;
      std::string original;  // the patch is made from it, to copy.fds
      bytes copy;
      std::string made;  // --patch's refusal, or "" where it makes the patch
      std::string on;    // the image --apply is given
      std::string err;   // what --apply says on standard error; "" where it is silent
      bool applies;
    } cases[] = {
        {"made for the headerless dump", "bare.fds", edited(bare, 0x58, "EDIT"), "", "game.fds",
         "fdsinfo: Patch p.ips breaks side 1 (at file 0's data block), which game.fds holds "
         "whole" +
             for_bare,
         false},
        // Over the last bytes of file 0's data, which on bare.fds are file 1's
        // header block.
        {"made for the headered one", "game.fds", edited(game, file1 - 16, "EDIT"), "", "bare.fds",
         "fdsinfo: Patch p.ips breaks side 1 (at file 1's header block), which bare.fds holds "
         "whole" +
             for_headered,
         false},
        {"the file count lowered", "game.fds",
         edited(game, 16 + 57, std::string(1, static_cast<char>(files.size() - 1))), "", "game.fds",
         "", true},
        {"a header block code set to 0", "game.fds", edited(game, files[0], std::string(1, '\0')),
         "", "game.fds",
         "fdsinfo: warning: Patch p.ips breaks side 1 (at file 0's header block), which game.fds "
         "holds whole: an IPS patch holds no checksums, and this one breaks a side of game.fds "
         "without its 16-byte image header too, so it is applied as it is\n",
         true},
        {"a data block code set to 0", "game.fds",
         edited(game, files[0] + 16, std::string(1, '\0')),
         "fdsinfo: An IPS patch from the original to copy.fds would be refused on the original "
         "itself: it breaks side 1 (at file 0's data block), which the original holds whole, and "
         "leaves every side whole on the original without its 16-byte image header, as a patch "
         "made for that dump would: make a .bps patch, whose checksums tell the two dumps apart\n",
         "", "", false},
        {"a plain edit", "game.fds", edited(game, files[0] + 17, "EDIT"), "", "game.fds", "", true},
        {"across the header change", "bare.fds", grown, add_header, "", "", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      write_file(dir_ / "copy.fds", c.copy);
      const std::set<std::string> before = test_support::names_in(dir_);
      const outcome made = fdsinfo("--patch " + c.original + " copy.fds p.ips");
      if (!c.made.empty()) {
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.err, c.made);
        EXPECT_EQ(test_support::names_in(dir_), before);
        continue;
      }
      ASSERT_EQ(made.status, 0) << made.err;
      // The patch applies to the original it was made from.
      outcome r = fdsinfo("--apply p.ips " + c.original + " out.fds");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, c.on == c.original ? c.err : "");
      EXPECT_EQ(read_file(dir_ / "out.fds"), c.copy);
      fs::remove(dir_ / "out.fds");
      if (c.on == c.original) continue;
      r = fdsinfo("--apply p.ips " + c.on + " out.fds");
      EXPECT_EQ(r.status, c.applies ? 0 : 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(fs::exists(dir_ / "out.fds"), c.applies);
      fs::remove(dir_ / "p.ips");
      EXPECT_EQ(test_support::names_in(dir_), before);
    }
    // A patch across the header change from elsewhere writes the header over
    // game.fds's own.
    outcome r = fdsinfo("--apply across.ips game.fds out.fds");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "fdsinfo: Patch across.ips writes an image header over the one game.fds starts "
              "with" +
                  for_bare);
    EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
    r = fdsinfo("--apply across.ips bare.fds out.fds");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "out.fds"), grown);
  }
}

}  // namespace
