// The patch formats: patches written by hand applied, damaged ones refused
// with their sentences, and the patches the tool makes held against the
// appliers written apart from it (tests/support/reference_patch.h).
#include "patch_format/patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/hex.h"
#include "patch_format/ips.h"
#include "tests/support/image_builder.h"
#include "tests/support/reference_patch.h"
#include "tests/support/run_copy.h"

namespace {

using test_support::bps_action;
using test_support::bps_move;
using test_support::bps_patch;
using test_support::bytes;
using test_support::bytes_of;

// Puts the pieces one behind the other in the order given, so a patch can be written as a mix of
// text, raw bytes and encoded actions.
bytes joined(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The message apply_patch refuses with, or "" when it applies.
std::string refusal(const bytes& patch, const bytes& original) {
  // The applied image is dropped, since the caller wants only the sentence. An exception of
  // another type passes through and fails the test that called.
  try {
    // The two names are fixed because they appear in the sentences the tests expect; an IPS patch
    // is called p.bps here too.
    fds::apply_patch(patch, original, "p.bps", "game.fds");
  } catch (const fds::error& e) {
    return e.what();
  }
  return "";
}

// Eight lower-case hexadecimal digits, padded with leading zeros, as the refusals print a
// checksum. The ninth char holds the terminating zero.
std::string crc_text(const bytes& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", test_support::reference_crc32(data));
  return text;
}

TEST(Patches, EveryBpsActionWrittenByHandApplies) {
  const bytes source = bytes_of("ABCDEFGHIJ");
  // SourceRead "ABC", TargetRead "xy", SourceCopy "HIJ" from 7, SourceCopy
  // "BC" from 1 (a move back), TargetCopy "ABCx" from 0, TargetCopy of the
  // last byte over itself: a run of five.
  const bytes target = bytes_of("ABCxyHIJBCABCxxxxxx");
  // Each move counts from where the last copy of the same kind ended. "HIJ" from 7 leaves the
  // source position at 10, so -9 leads to 1. "ABCx" from 0 leaves the target position at 4, so 9
  // leads to 13, the last of the 14 bytes written by then. The final copy reads bytes it has just
  // written, which turns that one 'x' into five more.
  const bytes actions = joined({bps_action(0, 3), bps_action(1, 2), bytes_of("xy"),
                                bps_action(2, 3), bps_move(7), bps_action(2, 2), bps_move(-9),
                                bps_action(3, 4), bps_move(0), bps_action(3, 5), bps_move(9)});
  const bytes patch = bps_patch(source, target, actions);
  // Checked first and with ASSERT, so that a slip in the hand-written actions stops the test here
  // and is not blamed on the tool's applier.
  ASSERT_EQ(test_support::reference_apply_bps(patch, source), target);  // written right
  EXPECT_EQ(fds::apply_patch(patch, source, "p.bps", "game.fds"), target);
}

TEST(Patches, IpsRecordsWrittenByHandApply) {
  // A record is a three-byte offset, a two-byte size and its bytes, high byte first; size 0 marks
  // a run, with a two-byte count and the byte to repeat. The steps give 01ab456789, then
  // 01ab45zzzzz, one byte longer than the source, then Q1ab45zzzzz. The last record goes back to
  // 0, so offsets need not rise.
  const bytes source = bytes_of("0123456789");
  // A record at 2, a run of five 'z' from 6 that reaches past the end, a
  // record at 0.
  const bytes patch = joined({bytes_of("PATCH"),
                              {0, 0, 2, 0, 2},
                              bytes_of("ab"),
                              {0, 0, 6, 0, 0, 0, 5, 'z'},
                              {0, 0, 0, 0, 1},
                              bytes_of("Q"),
                              bytes_of("EOF")});
  EXPECT_EQ(fds::apply_patch(patch, source, "p.ips", "game.fds"), bytes_of("Q1ab45zzzzz"));
  // Behind EOF, the length to cut the target to.
  bytes cut = patch;
  // Three bytes, high byte first: the length 4 keeps "Q1ab" of the eleven bytes.
  cut.insert(cut.end(), {0, 0, 4});
  EXPECT_EQ(fds::apply_patch(cut, source, "p.ips", "game.fds"), bytes_of("Q1ab"));
}

TEST(Patches, DamagedOrForeignPatchesAreRefusedSayingWhy) {
  const bytes source = bytes_of("ABCDEFGHIJ");
  const bytes target = bytes_of("ABCD");
  bytes bad_crc = bps_patch(source, target, bps_action(0, 4));
  bad_crc[4] ^= 1;  // the source size
  bytes wrong_target = bps_patch(source, bytes_of("ABCE"), bps_action(0, 4));
  struct {
    const char* what;
    bytes patch;
    std::string message;
  } cases[] = {
      {"no patch", bytes_of("hello"),
       "Not a patch: p.bps starts neither with BPS1 (a BPS patch), PATCH (an IPS patch) nor UPS1 "
       "(a UPS patch)"},
      {"too short", bytes_of("BPS1\x80\x80"),
       "Patch p.bps is damaged: it is 6 bytes long, too short for its sizes and checksums"},
      {"its own checksum", bad_crc, "Patch p.bps is damaged: its bytes give the CRC-32 "},
      {"a target of another checksum", wrong_target,
       "Patch p.bps made an image of CRC-32 " + crc_text(target) + ", not the " +
           crc_text(bytes_of("ABCE")) + " it records for its target: the patch is damaged"},
      {"a SourceRead past the source",
       bps_patch(source, bytes_of("ABCDEFGHIJK"), bps_action(0, 11)),
       "Patch p.bps is damaged: it reads past the end of the source"},
      {"a TargetCopy of nothing",
       bps_patch(source, target, joined({bps_action(3, 4), bps_move(0)})),
       "Patch p.bps is damaged: it copies target bytes not yet written"},
      {"a SourceCopy before the start",
       bps_patch(source, target, joined({bps_action(2, 4), bps_move(-1)})),
       "Patch p.bps is damaged: a copy starts before the start"},
      {"more than the target", bps_patch(source, target, bps_action(0, 5)),
       "Patch p.bps is damaged: its actions write more than its target's 4 bytes"},
      {"less than the target", bps_patch(source, target, bps_action(0, 3)),
       "Patch p.bps is damaged: its actions write 3 bytes, not its target's 4 bytes"},
      {"a number cut short", bps_patch(source, target, bytes{0x0C}),
       "Patch p.bps is damaged: a number runs into its checksums"},
      {"an IPS patch without EOF", joined({bytes_of("PATCH"), {0, 0, 1, 0, 1}, bytes_of("x")}),
       "Patch p.bps is damaged: it ends inside a record, before EOF"},
      {"bytes behind EOF", bytes_of("PATCHEOF\x01"),
       "Patch p.bps is damaged: it holds 1 byte behind its EOF mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = refusal(c.patch, source);
    EXPECT_TRUE(message.starts_with(c.message)) << message;
  }
}

// A BPS patch for another image names both; for the same image with its
// header removed or added, it says so and names the command that makes it.
TEST(Patches, APatchForAnotherOriginalNamesBothAndTheHeaderCommand) {
  const bytes headerless = test_support::build_image({test_support::small_three_files()}, false);
  const bytes headered = test_support::build_image({test_support::small_three_files()}, true);
  const bytes other = test_support::build_image({test_support::large_three_files()}, false);
  // Builds a valid patch that changes one byte: 100 bytes read from the source, one literal byte,
  // then size - 101 more from the source, which adds up to the whole size. The image must be
  // longer than 100 bytes.
  const auto patch_for = [](const bytes& source) {
    bytes target = source;
    target[100] ^= 0xFF;
    return bps_patch(source, target,
                     joined({bps_action(0, 100), bps_action(1, 1), bytes{target[100]},
                             bps_action(0, target.size() - 101)}));
  };
  const std::string named = [&](const bytes& patch_source, const bytes& original) {
    return "Patch p.bps is for an image of CRC-32 " + crc_text(patch_source) + " and " +
           fds::counted(patch_source.size(), "byte", "bytes") + ", not for game.fds, of CRC-32 " +
           crc_text(original) + " and " + fds::counted(original.size(), "byte", "bytes");
  }(other, headerless);
  // Compared whole, so for an unrelated image nothing may follow the two checksums and sizes,
  // least of all advice about a header.
  EXPECT_EQ(refusal(patch_for(other), headerless), named);
  // The advice follows the image the patch needs, not the one given: the patch wants no header and
  // game.fds has one, so the command is --no-header. The next check is the reverse.
  EXPECT_TRUE(refusal(patch_for(headerless), headered)
                  .ends_with(": the patch is for game.fds without its 16-byte image header; make "
                             "that image with expander --no-header game.fds FIXED and apply the "
                             "patch to FIXED"))
      << refusal(patch_for(headerless), headered);
  EXPECT_TRUE(refusal(patch_for(headered), headerless)
                  .ends_with(": the patch is for game.fds with a 16-byte image header; make that "
                             "image with expander --header game.fds FIXED and apply the patch to "
                             "FIXED"))
      << refusal(patch_for(headered), headerless);
}

// Pairs of every shape, made into both formats: the appliers written apart
// from the tool give the copy, and so does the tool's own.
TEST(Patches, MadePatchesTurnTheOriginalIntoTheCopy) {
  const bytes image = test_support::build_image(
      {test_support::small_three_files(), test_support::large_three_files()}, false);
  const bytes grown = test_support::expanded(image, ";1\r\n1,300\r\n;2\r\n0,800\r\n;9\r\n");
  bytes edited = grown;
  std::fill_n(edited.begin() + 0x150, 0x40, 0x5A);  // new text in side 1's file 1
  const bytes headered =
      test_support::expanded(image, ";9\r\n", fds::run_request::header_choice::add);
  bytes scattered(5000);
  for (std::size_t i = 0; i < scattered.size(); ++i) {
    scattered[i] = static_cast<std::uint8_t>(i * 7 % 251);
  }
  bytes sparse = scattered;
  for (std::size_t i = 0; i < sparse.size(); i += 97) sparse[i] ^= 0x11;
  sparse.resize(7000, 0);
  struct {
    const char* what;
    bytes original;
    bytes copy;
  } cases[] = {
      {"the same", image, image},
      {"from nothing", {}, scattered},
      {"nothing from something", scattered, {}},
      {"files grown and edited", image, edited},
      {"a header added", image, headered},
      {"a header removed", headered, image},
      {"bytes changed here and there, and a longer end of zeros", scattered, sparse},
      {"other bytes altogether", scattered, bytes(9000, 0xEE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bytes bps = fds::make_patch(fds::patch_format::bps, c.original, c.copy, "copy.fds", [&] {
      return fds::image_checksums{test_support::reference_crc32(c.original),
                                  test_support::reference_crc32(c.copy)};
    });
    EXPECT_EQ(test_support::reference_apply_bps(bps, c.original), c.copy);
    EXPECT_EQ(fds::apply_patch(bps, c.original, "p.bps", "o.fds"), c.copy);
    if (c.copy.size() < c.original.size()) continue;  // IPS cannot
    if (c.original.size() >= 4 && c.copy.size() >= 4 &&
        std::equal(c.original.begin(), c.original.begin() + 4, "FDS\x1a") !=
            std::equal(c.copy.begin(), c.copy.begin() + 4, "FDS\x1a")) {
      // Nor across a header change: fdsinfo's tests show the sentence.
      EXPECT_THROW(fds::make_patch(fds::patch_format::ips, c.original, c.copy, "copy.fds", nullptr),
                   fds::error);
      continue;
    }
    const bytes ips =
        fds::make_patch(fds::patch_format::ips, c.original, c.copy, "copy.fds", nullptr);
    EXPECT_EQ(test_support::reference_apply_ips(ips, c.original), c.copy);
    EXPECT_EQ(fds::apply_patch(ips, c.original, "p.ips", "o.fds"), c.copy);
  }
}

// Where both are disk images, each file block is copied from where the
// original holds it: a grown file costs a few actions, not the side behind
// it.
TEST(Patches, ABpsPatchCopiesMovedFilesFromTheOriginal) {
  const bytes image = test_support::build_image(
      {test_support::large_three_files(), test_support::large_three_files()}, true);
  // File 0 of each side grows from 400 to 1000 hexadecimal, which pushes the files behind it c00
  // (3072) bytes further on.
  const bytes grown = test_support::expanded(image, ";1\r\n0,1000\r\n;2\r\n0,1000\r\n;9\r\n");
  const bytes bps = fds::make_patch(fds::patch_format::bps, image, grown, "copy.fds", [&] {
    return fds::image_checksums{test_support::reference_crc32(image),
                                test_support::reference_crc32(grown)};
  });
  // The moved files of one side hold 3000 (12288) bytes, so a patch that carried even one of them
  // as literal bytes would go far past this limit.
  EXPECT_LE(bps.size(), 80u);
  EXPECT_EQ(test_support::reference_apply_bps(bps, image), grown);
}

// No record starts at 454F46, which would read as EOF; neither one of
// changed bytes nor a run.
TEST(Patches, NoIpsRecordStartsWhereItWouldReadAsEof) {
  const std::size_t eof = 0x454F46;
  // Just long enough for the offset and the run of 0x40 bytes to lie inside the image, so no
  // target is longer than the source.
  const bytes source(eof + 0x100, 0);
  bytes single = source;
  // The only changed byte lies at the forbidden offset, so its record has to start earlier and
  // carry unchanged bytes along.
  single[eof] = 1;
  bytes run = source;
  // The natural run record would start exactly at the forbidden offset.
  std::fill_n(run.begin() + eof, 0x40, 0x77);
  bytes behind = source;  // a change right behind one that ends there
  behind[eof - 1] = 2;
  behind[eof] = 3;
  for (const bytes& target : {single, run, behind}) {
    const bytes ips = fds::make_patch(fds::patch_format::ips, source, target, "copy.fds", nullptr);
    const auto records = test_support::ips_records(ips);
    // Stops before the dereference below if the patch cannot be read as records.
    ASSERT_TRUE(records);
    for (const auto& record : *records) EXPECT_NE(record.offset, eof);
    // Avoiding the offset is not enough: the change there must still arrive.
    EXPECT_EQ(test_support::reference_apply_ips(ips, source), target);
  }
}

TEST(Patches, AnIpsPatchRefusesWhatItCannotSay) {
  const bytes small(100, 1);
  // One byte past 16 MiB, 1000001 in hexadecimal; a three-byte offset ends at ffffff.
  const bytes huge((std::size_t{16} << 20) + 1, 1);
  struct {
    bytes original;
    bytes copy;
    std::string message;
  } cases[] = {
      {small, huge,
       "An IPS patch reaches 16 MiB at most, and copy.fds is 1000001 (16777217) bytes long: make a "
       ".bps patch"},
      {small, bytes(60, 1),
       "An IPS patch cannot make an image shorter: copy.fds is 28 (40) bytes shorter than the "
       "original: make a .bps patch"},
  };
  for (const auto& c : cases) {
    try {
      fds::make_patch(fds::patch_format::ips, c.original, c.copy, "copy.fds", nullptr);
      // Reached only when make_patch returns without throwing, which would otherwise let the case
      // pass unnoticed.
      ADD_FAILURE() << "made";
    } catch (const fds::error& e) {
      // The whole sentence must match, with sizes in hexadecimal and then decimal: 100 - 60 is 28
      // (40).
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
