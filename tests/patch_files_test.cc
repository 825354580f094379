// fdsinfo --patch and --apply through the built program: the round trip on
// every real image, patches the test writes by hand, and the refusals, each
// leaving nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"
#include "tests/support/reference_patch.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

// What the tests build hostile patches from: a BPS patch whose header
// declares `target_size` and `target_crc`, whatever its actions make.
bytes declared_patch(const bytes& source, std::uint64_t target_size, std::uint32_t target_crc,
                     const bytes& actions) {
  bytes out = bytes_of("BPS1");
  for (const std::uint64_t n : {std::uint64_t{source.size()}, target_size, std::uint64_t{0}}) {
    const bytes number = test_support::bps_number(n);
    out.insert(out.end(), number.begin(), number.end());
  }
  out.insert(out.end(), actions.begin(), actions.end());
  const auto put_le32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put_le32(test_support::reference_crc32(source));
  put_le32(target_crc);
  put_le32(test_support::reference_crc32(out));
  return out;
}

// A 256-byte source copied whole, one byte of the patch, then the whole
// target copied after itself until it is `target_size` long, each copy
// twice the one before: a patch of a few dozen bytes for an image of any
// size. Gives the target too, in `target`.
bytes doubling_patch(const bytes& source, std::uint64_t target_size, bytes& target) {
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  const auto add = [&actions](const bytes& part) {
    actions.insert(actions.end(), part.begin(), part.end());
  };
  add(bps_action(2, source.size()));
  add(bps_move(0));
  add(bps_action(1, 1));
  add(bytes_of("X"));
  target = source;
  target.push_back('X');
  std::int64_t relative = 0;
  while (target.size() < target_size) {
    const std::size_t length =
        std::min<std::size_t>(target.size(), static_cast<std::size_t>(target_size) - target.size());
    add(bps_action(3, length));
    add(bps_move(-relative));
    relative = static_cast<std::int64_t>(length);
    target.insert(target.end(), target.begin(),
                  target.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return declared_patch(source, target.size(), test_support::reference_crc32(target), actions);
}

bytes counting_bytes(std::size_t length) {
  bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

class PatchFiles : public test_support::program_test {
 protected:
  // Patches ORIGINAL into COPY in both formats and applies each back: the
  // appliers written apart from the tool, and the tool's own, give COPY.
  void round_trip(const std::string& original, const std::string& copy) {
    const bytes original_bytes = read_file(dir_ / original);
    const bytes copy_bytes = read_file(dir_ / copy);
    for (const std::string patch : {"p.bps", "p.ips"}) {
      SCOPED_TRACE(patch);
      const outcome made = fdsinfo("--patch " + original + " " + copy + " " + patch);
      ASSERT_EQ(made.status, 0) << made.err;
      const bytes patch_bytes = read_file(dir_ / patch);
      EXPECT_EQ(made.out, std::string("Wrote ") + (patch == "p.bps" ? "BPS" : "IPS") + " patch " +
                              patch + ", " + fds_bytes(patch_bytes.size()) + ": it turns " +
                              original + " into " + copy + "\n");
      EXPECT_EQ(patch == "p.bps" ? test_support::reference_apply_bps(patch_bytes, original_bytes)
                                 : test_support::reference_apply_ips(patch_bytes, original_bytes),
                copy_bytes);
      const outcome applied = fdsinfo("--apply " + patch + " " + original + " out.fds");
      ASSERT_EQ(applied.status, 0) << applied.err;
      EXPECT_EQ(applied.out, "Wrote out.fds, " + fds_bytes(copy_bytes.size()) + ": " + patch +
                                 " applied to " + original + "\n");
      EXPECT_EQ(read_file(dir_ / "out.fds"), copy_bytes);
      fs::remove(dir_ / "out.fds");
    }
  }

  // game.fds (one side, with a header), edited.fds (one byte of it
  // changed), expand.txt (which grows its file 1) and p.bps (the patch from
  // the first to the second).
  void write_edited_game() {
    const bytes game = test_support::build_image({test_support::small_three_files()}, true);
    bytes edited = game;
    edited[300] ^= 0x5A;
    write_file(dir_ / "game.fds", game);
    write_file(dir_ / "edited.fds", edited);
    write_file(dir_ / "expand.txt", ";1\r\n1,200\r\n;9\r\n");
    ASSERT_EQ(fdsinfo("--patch game.fds edited.fds p.bps").status, 0);
  }

  // The .fds files in `folder`.
  static std::vector<fs::path> disk_images_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".fds") found.push_back(entry.path());
    }
    return found;
  }

  // A fresh folder that holds `image` as game.fds, writable as a user's own
  // copy is.
  void take_real_image(const fs::path& image) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::copy_file(image, dir_ / "game.fds");
    fs::permissions(dir_ / "game.fds", fs::perms::owner_write, fs::perm_options::add);
  }

  // A byte count as the tool's sentences write it.
  static std::string fds_bytes(std::size_t count) {
    char text[64];
    if (count < 10) {
      std::snprintf(text, sizeof text, "%zu byte%s", count, count == 1 ? "" : "s");
    } else {
      std::snprintf(text, sizeof text, "%zx (%zu) bytes", count, count);
    }
    return text;
  }
};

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

// Patches the test writes by hand, applied by the built program: a BPS
// patch of every action, an IPS patch of a plain and a run record.
TEST_F(PatchFiles, PatchesWrittenByHandApply) {
  const bytes source = bytes_of("ABCDEFGHIJ");
  const bytes target = bytes_of("ABCxyHIJBCABCxxxxxx");
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  for (const bytes& part : {bps_action(0, 3), bps_action(1, 2), bytes_of("xy"), bps_action(2, 3),
                            bps_move(7), bps_action(2, 2), bps_move(-9), bps_action(3, 4),
                            bps_move(0), bps_action(3, 5), bps_move(9)}) {
    actions.insert(actions.end(), part.begin(), part.end());
  }
  write_file(dir_ / "source.bin", source);
  write_file(dir_ / "hand.bps", test_support::bps_patch(source, target, actions));
  outcome r = fdsinfo("--apply hand.bps source.bin out.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "out.bin"), target);

  bytes ips = bytes_of("PATCH");
  for (const bytes& part :
       {bytes{0, 0, 2, 0, 2}, bytes_of("ab"), bytes{0, 0, 6, 0, 0, 0, 6, 'z'}, bytes_of("EOF")}) {
    ips.insert(ips.end(), part.begin(), part.end());
  }
  // A record that writes nothing makes the image no longer; a cut only
  // ever shortens it.
  const struct {
    const char* what;
    bytes patch;
    bytes made;
  } records[] = {
      {"a plain and a run record", ips, bytes_of("ABabEFzzzzzz")},
      {"a run of no bytes far past the end",
       bytes_of(std::string("PATCH\x01\x86\xa0\0\0\0\0AEOF", 16)), source},
      {"a cut past the end", bytes_of("PATCHEOF\xff\xff\xff"), source},
      {"a cut", bytes_of(std::string("PATCHEOF\0\0\x04", 11)), bytes_of("ABCD")},
  };
  for (const auto& c : records) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "hand.ips", c.patch);
    r = fdsinfo("--apply hand.ips source.bin out2.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ / "out2.bin"), c.made);
    fs::remove(dir_ / "out2.bin");
  }
}

// Each refusal: its status and message, no output, and nothing left in the
// folder but what was there.
TEST_F(PatchFiles, RefusalsSayWhatIsWrongAndLeaveNothingBehind) {
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  const bytes headered = test_support::build_image({test_support::small_three_files()}, true);
  const bytes other = test_support::build_image({test_support::large_three_files()}, false);
  bytes grown = game;
  grown[100] ^= 0xFF;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "headered.fds", headered);
  write_file(dir_ / "other.fds", other);
  write_file(dir_ / "grown.fds", grown);
  write_file(dir_ / "notes.txt", "my notes");
  write_file(dir_ / "notes.bps", "my notes");
  write_file(dir_ / "huge.fds", bytes((std::size_t{16} << 20) + 1, 0));
  ASSERT_EQ(fdsinfo("--patch game.fds grown.fds game.bps").status, 0);
  // IPS patches from each kind of dump to another game of that kind.
  write_file(dir_ / "other_h.fds",
             test_support::build_image({test_support::large_three_files()}, true));
  ASSERT_EQ(fdsinfo("--patch game.fds other.fds bare.ips").status, 0);
  ASSERT_EQ(fdsinfo("--patch headered.fds other_h.fds headered.ips").status, 0);
  fs::create_directory(dir_ / "folder.fds");
  const std::set<std::string> before = test_support::names_in(dir_);
  const std::string usage = test_support::kFdsinfoUsage;
  const std::string crc = [](const bytes& b) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(b));
    return std::string(text);
  }(game);
  const std::string for_game = "fdsinfo: Patch game.bps is for an image of CRC-32 " + crc +
                               " and ffdc (65500) bytes, not for ";
  struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"--patch game.fds grown.fds p.txt", 2,
       "fdsinfo: --patch writes a .bps or an .ips patch: p.txt ends in neither\n" + usage},
      {"--patch game.fds grown.fds", 2,
       "fdsinfo: --patch needs an original, a copy and a patch\n" + usage},
      {"--apply game.bps game.fds", 2,
       "fdsinfo: --apply needs a patch, an original and a copy\n" + usage},
      {"--apply game.bps game.fds a.fds b.fds", 2, "fdsinfo: too many names\n" + usage},
      {"--patch game.fds grown.fds notes.bps", 1,
       "fdsinfo: PATCH notes.bps exists and is no patch: not replacing it\n"},
      {"--apply game.bps game.fds notes.txt", 1,
       "fdsinfo: COPY notes.txt exists and is no disk image: not replacing it\n"},
      {"--apply game.bps game.fds game.fds", 1,
       "fdsinfo: Can't write the copy over the original: game.fds is the original itself\n"},
      {"--apply game.bps game.fds game.bps", 1,
       "fdsinfo: Can't write the copy over the patch: game.bps is the patch itself\n"},
      {"--apply game.bps game.fds folder.fds", 1,
       "fdsinfo: Can't open file folder.fds: the copy: Is a directory\n"},
      {"--patch missing.fds grown.fds p.bps", 1,
       "fdsinfo: Can't open file missing.fds: the original: No such file or directory\n"},
      {"--apply game.bps folder.fds out.fds", 1,
       "fdsinfo: Can't open file folder.fds: the original: Is a directory\n"},
      {"--apply notes.txt game.fds out.fds", 1,
       "fdsinfo: Not a patch: notes.txt starts neither with BPS1 (a BPS patch) nor with PATCH "
       "(an IPS patch)\n"},
      {"--patch game.fds huge.fds p.ips", 1,
       "fdsinfo: An IPS patch reaches 16 MiB at most, and huge.fds is 1000001 (16777217) bytes "
       "long: make a .bps patch\n"},
      {"--patch huge.fds game.fds p.ips", 1,
       "fdsinfo: An IPS patch cannot make an image shorter: game.fds is ff0025 (16711717) bytes "
       "shorter than the original: make a .bps patch\n"},
      {"--apply game.bps other.fds out.fds", 1,
       for_game + "other.fds, of CRC-32 " +
           [](const bytes& b) {
             char text[9];
             std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(b));
             return std::string(text);
           }(other) +
           " and ffdc (65500) bytes\n"},
      // An IPS patch holds no checksums: one for the other kind of dump
      // shows by the sides it breaks.
      {"--apply bare.ips headered.fds out.fds", 1,
       "fdsinfo: Patch bare.ips breaks side 1 (at its file-count block), which headered.fds holds "
       "whole: an IPS patch holds "
       "no checksums, and this one was not made for headered.fds as it is: the patch is for "
       "headered.fds without its 16-byte image header; make that image with expander "
       "--no-header headered.fds FIXED and apply the patch to FIXED\n"},
      {"--apply headered.ips game.fds out.fds", 1,
       "fdsinfo: Patch headered.ips breaks side 1 (at file 1's data block), which game.fds holds "
       "whole: an IPS patch holds "
       "no checksums, and this one was not made for game.fds as it is: the patch is for game.fds "
       "with a 16-byte image header; make that image with expander --header game.fds FIXED and "
       "apply the patch to FIXED\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
  EXPECT_EQ(read_file(dir_ / "notes.bps"), bytes_of("my notes"));

  // The same image with a header: the sentence says so, and names the
  // command that makes the image the patch wants.
  const outcome r = fdsinfo("--apply game.bps headered.fds out.fds");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with(for_game + "headered.fds")) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      ": the patch is for headered.fds without its 16-byte image header; make that image with "
      "expander --no-header headered.fds FIXED and apply the patch to FIXED\n"))
      << r.err;
  EXPECT_EQ(test_support::names_in(dir_), before);
}

// An output that is standard output, a pipe behind it, holds the written
// bytes alone: what the mode says of it goes to standard error, for fdsinfo's
// writing modes and for the expander's command lines alike.
TEST_F(PatchFiles, StandardOutputAsTheOutputHoldsItsBytesAlone) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "/dev/stdout is Unix's";
  write_edited_game();
  ASSERT_EQ(fdsinfo("--to-qd game.fds game.qd").status, 0);
  ASSERT_EQ(expand_command("--no-header game.fds bare.fds").status, 0);
  ASSERT_EQ(expand_command("game.fds listed.fds expand.txt").status, 0);
  const struct {
    std::string program;
    std::string args;
    const char* expected;  // the file the bytes must be
    std::string said;      // the end of what standard error says
  } cases[] = {
      {FDSINFO_PATH, "--apply p.bps game.fds", "edited.fds", ": p.bps applied to game.fds\n"},
      {FDSINFO_PATH, "--to-qd game.fds", "game.qd", ", each block followed by its CRC\n"},
      {EXPANDER_PATH, "--no-header game.fds", "bare.fds", " bytes.\n"},
      {EXPANDER_PATH, "game.fds /dev/stdout expand.txt", "listed.fds", "Original game expanded.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string names =
        c.args.find("/dev/stdout") == std::string::npos ? c.args + " /dev/stdout" : c.args;
    const outcome r = run("{ '" + c.program + "' " + names + " | cat; }", "");
    const bytes expected = read_file(dir_ / c.expected);
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(r.err.ends_with(c.said)) << r.err;
  }
}

// A file that holds bytes no one may read where the output goes cannot show
// what it is, so nothing replaces it: fdsinfo's outputs and the expander's
// command lines alike.
TEST_F(PatchFiles, AnOutputNoOneMayReadIsNotReplaced) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "Unix users and permissions";
  // Root may read anything, so as root the programs run as nobody.
  std::string as_user;
  fs::path fdsinfo_exe = FDSINFO_PATH;
  fs::path expander_exe = EXPANDER_PATH;
  if (geteuid() == 0) {
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(root_, fs::perms::all);
    fs::permissions(dir_, fs::perms::all);
    // The build folder may be closed to others.
    fdsinfo_exe = root_ / "fdsinfo";
    expander_exe = root_ / "expander";
    fs::copy_file(FDSINFO_PATH, fdsinfo_exe);
    fs::copy_file(EXPANDER_PATH, expander_exe);
  }
  write_edited_game();
  write_file(dir_ / "notes.txt", "my notes");
  fs::permissions(dir_ / "notes.txt", fs::perms::owner_write);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir_ / "notes.txt").c_str(), 65534, 65534), 0);
  }
  const std::string unread = " exists and cannot be read (Permission denied), so it may be no ";
  const struct {
    fs::path program;
    const char* args;
    std::string err;
    std::string out;
  } cases[] = {
      {fdsinfo_exe, "--apply p.bps game.fds notes.txt",
       "fdsinfo: COPY notes.txt" + unread + "disk image: not replacing it\n", ""},
      {fdsinfo_exe, "--to-qd game.fds notes.txt",
       "fdsinfo: OUT.qd notes.txt" + unread + ".qd: not replacing it\n", ""},
      {expander_exe, "--no-header game.fds notes.txt", "",
       "COPY notes.txt" + unread + "disk image: not replacing it\n"},
      {expander_exe, "game.fds notes.txt expand.txt", "",
       "COPY notes.txt" + unread + "disk image: not replacing it\n"},
  };
  const std::set<std::string> before = test_support::names_in(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const outcome r = run(as_user + "'" + c.program.string() + "' " + c.args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(test_support::names_in(dir_), before);
  }
  fs::permissions(dir_ / "notes.txt", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(read_file(dir_ / "notes.txt"), bytes_of("my notes"));
}

// A copy the file-size limit cuts short is a failure with its reason, and
// leaves nothing.
TEST_F(PatchFiles, AFileSizeLimitFailsTheWrite) {
  if (std::getenv("FDSINFO_COMMAND"))
    GTEST_SKIP() << "a file-size limit for Wine is another matter";
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  bytes edited = game;
  edited[200] = 0x99;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "edited.fds", edited);
  ASSERT_EQ(fdsinfo("--patch game.fds edited.fds p.bps").status, 0);
  const outcome r = run("ulimit -f 20 && '" FDSINFO_PATH "' --apply p.bps game.fds out.fds", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fdsinfo: Can't write file out.fds: File too large\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// An older patch is replaced; a name that is a link is written through to
// the file it names (Unix links, which Wine does not take as links).
TEST_F(PatchFiles, OlderOutputsAreReplacedAndLinksFollowed) {
  const bytes game = test_support::build_image({test_support::small_three_files()}, false);
  bytes edited = game;
  edited[200] = 0x99;
  write_file(dir_ / "game.fds", game);
  write_file(dir_ / "edited.fds", edited);
  write_file(dir_ / "old.bps", bytes_of("BPS1 an older patch"));
  ASSERT_EQ(fdsinfo("--patch game.fds edited.fds old.bps").status, 0);
  EXPECT_EQ(test_support::reference_apply_bps(read_file(dir_ / "old.bps"), game), edited);
  if (std::getenv("FDSINFO_COMMAND")) return;
  fs::create_symlink("real.fds", dir_ / "link.fds");
  ASSERT_EQ(fdsinfo("--apply old.bps game.fds link.fds").status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.fds"));
  EXPECT_EQ(read_file(dir_ / "real.fds"), edited);
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// Patches of a few bytes that ask for a huge target, or that copy their own
// target's bytes over and over: refused from their header before anything
// is made, or written as they are made, a pipe or a file alike, in the
// memory of a small image; each refusal leaves nothing behind.
TEST_F(PatchFiles, HostilePatchesAreRefusedOrWrittenAsTheyAreMade) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "pipes and sparse files are Unix's";
  const bytes source = counting_bytes(256);
  write_file(dir_ / "source.bin", source);
  using test_support::bps_action;
  using test_support::bps_move;
  const std::uint64_t over = (std::uint64_t{1} << 30) + 1;
  bytes one_run = bps_action(1, 1);
  for (const bytes& part : {bytes_of("Y"), bps_action(3, over - 1), bps_move(0)}) {
    one_run.insert(one_run.end(), part.begin(), part.end());
  }
  write_file(dir_ / "huge.bps", declared_patch(source, over, 0x12345678, one_run));
  // A copy just over 1 GiB, sparse: it takes no room on the disk.
  write_file(dir_ / "game.fds",
             test_support::build_image({test_support::small_three_files()}, false));
  write_file(dir_ / "huge.fds", bytes());
  fs::resize_file(dir_ / "huge.fds", over);
  bytes target;
  bytes damaged = doubling_patch(source, std::size_t{3} << 20, target);
  damaged[damaged.size() - 8] ^= 1;  // the target's CRC-32
  damaged[damaged.size() - 4] = 0;   // and the patch's own, made again
  {
    const bytes body(damaged.begin(), damaged.end() - 4);
    const std::uint32_t crc = test_support::reference_crc32(body);
    for (int i = 0; i < 4; ++i)
      damaged[damaged.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  write_file(dir_ / "damaged.bps", damaged);
  char made_crc[9];
  std::snprintf(made_crc, sizeof made_crc, "%08x", test_support::reference_crc32(target));
  char said_crc[9];
  std::snprintf(said_crc, sizeof said_crc, "%08x", test_support::reference_crc32(target) ^ 1);
  const std::string beyond =
      "a BPS patch makes 1 GiB at most, far past any disk image (255 sides with a header are "
      "16 MiB)\n";
  const std::string wrong = "fdsinfo: Patch damaged.bps made an image of CRC-32 " +
                            std::string(made_crc) + ", not the " + said_crc +
                            " it records for its target: the patch is damaged";
  const std::set<std::string> before = test_support::names_in(dir_);
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"--apply huge.bps source.bin out.fds",
       "fdsinfo: Patch huge.bps is for a target of 40000001 (1073741825) bytes: " + beyond},
      {"--apply huge.bps source.bin /dev/stdout | cat",
       "fdsinfo: Patch huge.bps is for a target of 40000001 (1073741825) bytes: " + beyond},
      {"--patch game.fds huge.fds p.bps",
       "fdsinfo: Can't make a BPS patch to huge.fds: it is 40000001 (1073741825) bytes long, and " +
           beyond},
      {"--apply damaged.bps source.bin out.fds", wrong + "\n"},
      // A pipe has had the bytes before the CRC-32 can be checked.
      {"--apply damaged.bps source.bin /dev/stdout | wc -c",
       wrong + "; the bytes already written to /dev/stdout, 300000 (3145728) bytes, are not the "
               "image\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // A pipe's reader in braces, which take the run's own redirections.
    const outcome r = run("{ '" FDSINFO_PATH "' " + c.args + "; }", "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test_support::names_in(dir_), before);
    if (c.args.ends_with("| cat")) {
      EXPECT_EQ(r.out, "");
    } else if (c.args.ends_with("| wc -c")) {
      EXPECT_EQ(r.out, "3145728\n");
    }
  }

  // 64 MiB from a patch of a few dozen bytes, through a pipe.
  write_file(dir_ / "double.bps", doubling_patch(source, std::size_t{64} << 20, target));
  outcome r = run("{ '" FDSINFO_PATH "' --apply double.bps source.bin /dev/stdout | cat; }", "");
  EXPECT_EQ(r.err,
            "Wrote /dev/stdout, 4000000 (67108864) bytes: double.bps applied to source.bin\n");
  EXPECT_TRUE(r.out == std::string(target.begin(), target.end()));

  // Bytes that copy bytes that copy others, chained so deep that following
  // them back from past what the writer holds would take more steps than the
  // image has bytes.
  // Three bytes from three places, then each two a copy of two that
  // straddle the last two pieces, from two or three bytes before in turn,
  // so that no copy leads to bytes in one piece nor joins the one before.
  bytes chain;
  const auto add = [&chain](const bytes& part) {
    chain.insert(chain.end(), part.begin(), part.end());
  };
  for (const bytes& part : {bps_action(1, 1), bytes_of("A"), bps_action(2, 1), bps_move(5),
                            bps_action(1, 1), bytes_of("C")}) {
    add(part);
  }
  bytes made = {'A', source[5], 'C'};
  std::int64_t relative = 0;
  const auto copy = [&](std::uint64_t from, std::uint64_t length) {
    add(bps_action(3, length));
    add(bps_move(static_cast<std::int64_t>(from) - relative));
    relative = static_cast<std::int64_t>(from + length);
    for (std::uint64_t i = 0; i < length; ++i) made.push_back(made[from + i]);
  };
  for (int i = 1; i < 4000; ++i) copy(made.size() - (i % 2 == 0 ? 2 : 3), 2);
  copy(made.size() - 1, std::size_t{4} << 20);
  for (int i = 0; i < 4; ++i) copy(0, 8000);
  write_file(dir_ / "chain.bps", test_support::bps_patch(source, made, chain));
  r = fdsinfo("--apply chain.bps source.bin out.fds");
  EXPECT_EQ(
      r.err,
      "fdsinfo: Patch chain.bps copies bytes of its target from copies of copies, chained too "
      "deep to follow in time: more steps than its target has bytes\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  EXPECT_FALSE(test_support::holds_temporary(dir_));
}

// An original written to while the patch is applied, towards a pipe that
// holds the run back until then: the change is what is said, not a verdict on
// the patch its changed bytes would bring.
TEST_F(PatchFiles, AnOriginalChangedWhileAppliedIsNamedAsChanged) {
  if (std::getenv("FDSINFO_COMMAND")) GTEST_SKIP() << "pipes and fork are Unix's";
  const bytes original = counting_bytes(4096);
  write_file(dir_ / "orig.bin", original);
  // 16 MiB of one byte, far more than the pipe holds, then the original.
  using test_support::bps_action;
  using test_support::bps_move;
  bytes actions;
  for (const bytes& part : {bps_action(1, 1), bytes_of("Z"), bps_action(3, std::size_t{16} << 20),
                            bps_move(0), bps_action(2, original.size()), bps_move(0)}) {
    actions.insert(actions.end(), part.begin(), part.end());
  }
  bytes target((std::size_t{16} << 20) + 1, 'Z');
  target.insert(target.end(), original.begin(), original.end());
  write_file(dir_ / "p.bps", test_support::bps_patch(original, target, actions));

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execl(FDSINFO_PATH, FDSINFO_PATH, "--apply", "p.bps", "orig.bin", "/dev/stdout",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  // Its first bytes: the original is held, and the run waits on the pipe
  // long before it reaches the original's bytes.
  pollfd ready{pipe_ends[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1);
  {
    const int fd = open((dir_ / "orig.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char changed[] = "changed";
    EXPECT_EQ(pwrite(fd, changed, sizeof changed, 0), static_cast<ssize_t>(sizeof changed));
    EXPECT_EQ(pwrite(fd, changed, 1, static_cast<off_t>(original.size())), 1);
    close(fd);
  }
  std::uint64_t read_bytes = 0;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    read_bytes += static_cast<std::uint64_t>(n);
  }
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(read_bytes, target.size());
  const bytes err = read_file(root_ / "stderr");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "fdsinfo: File orig.bin changed while it was read (its size or modification time); "
            "the bytes already written to /dev/stdout, " +
                fds_bytes(target.size()) + ", are not the image\n");
}

}  // namespace
