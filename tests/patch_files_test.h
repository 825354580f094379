// The fixture of fdsinfo --patch and --apply's end-to-end tests: a patch's
// round trip in both formats, an edited game and its patch, the real images
// taken one by one into the work folder, and a byte count as the tool's
// sentences write it.
#ifndef TESTS_PATCH_FILES_TEST_H_
#define TESTS_PATCH_FILES_TEST_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"
#include "tests/support/reference_patch.h"

namespace patch_files_tests {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::bytes_of;
using test_support::outcome;
using test_support::read_file;
using test_support::write_file;

class PatchFiles : public test_support::program_test {
 protected:
  // Patches ORIGINAL into COPY in each format and applies each back: the
  // appliers written apart from the tool, and the tool's own, give COPY.
  void round_trip(const std::string& original, const std::string& copy) {
    const bytes original_bytes = read_file(dir_ / original);
    const bytes copy_bytes = read_file(dir_ / copy);
    for (const std::string patch : {"p.bps", "p.ips", "p.ups"}) {
      SCOPED_TRACE(patch);
      const outcome made = fdsinfo("--patch " + original + " " + copy + " " + patch);
      ASSERT_EQ(made.status, 0) << made.err;
      const bytes patch_bytes = read_file(dir_ / patch);
      const std::string format = patch == "p.bps" ? "BPS" : patch == "p.ips" ? "IPS" : "UPS";
      EXPECT_EQ(made.out, "Wrote " + format + " patch " + patch + ", " +
                              fds_bytes(patch_bytes.size()) + ": it turns " + original + " into " +
                              copy + "\n");
      EXPECT_EQ(format == "BPS"   ? test_support::reference_apply_bps(patch_bytes, original_bytes)
                : format == "IPS" ? test_support::reference_apply_ips(patch_bytes, original_bytes)
                                  : test_support::reference_apply_ups(patch_bytes, original_bytes),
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

}  // namespace patch_files_tests

#endif  // TESTS_PATCH_FILES_TEST_H_
