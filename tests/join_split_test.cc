// fdsinfo --join and --split through the built program: which sides make a
// disk, the header each output gets, short sides padded, the round trips on
// built and real images, and every refusal leaving nothing behind.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/fdsinfo_test.h"
#include "tests/support/command_test.h"
#include "tests/support/image_builder.h"

namespace {

namespace fs = std::filesystem;
using fdsinfo_tests::Fdsinfo;
using test_support::bytes;
using test_support::names_in;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

// Builds small disk images whose sides carry chosen game, disk and side numbers, has fdsinfo join
// or split them in the test's folder, and compares status, messages and output bytes with
// expectations worked out here. Images come from image_of, which strings sides together; sides_of
// and padded then cut or fill an image to give the bytes an output should hold. All offsets follow
// one layout: 16 bytes of header if there is one, then 65500 bytes a side. Tests that loop over
// cases empty the folder or remove outputs between rounds, because many checks compare the
// folder's list of names.
constexpr std::size_t kSide = 65500;

// A side whose disk information block names game `game`, disk `disk`, side
// `side_number`, with files seeded by `seed` so that every side differs.
struct named_side {
  // Only this first letter of the game name is set, which is enough to tell two games apart; the
  // other letters stay as build_side makes them.
  char game;
  // Initializers give the disk before the side, so {'A', 1, 0} is game A, disk 1, side 0. In the
  // block itself the side number stands first, at byte 21, and the disk number at 22.
  std::uint8_t disk;
  std::uint8_t side_number;
};

// Builds a whole side around two small files, then overwrites three bytes of its disk information
// block. The seed changes the file contents alone, so two sides of the same name can still be told
// apart in an output.
bytes side_bytes(const named_side& named, std::uint8_t seed) {
  side_fixture fixture;
  // The two files keep the side's used part short: 56 and 2 bytes of leading blocks, then 16 + 301
  // and 16 + 91 for the files, 482 bytes in all. Tests that cut a side short rely on this.
  fixture.files = {test_support::make_file(0, 300, seed), test_support::make_file(1, 90, seed)};
  bytes side = test_support::build_side(fixture);
  side[16] = static_cast<std::uint8_t>(named.game);  // the game name's first letter
  side[21] = named.side_number;
  side[22] = named.disk;
  return side;
}

// Sides get consecutive seeds from `seed` on, so a side that lands in the wrong place shows even
// when its game, disk and side number match another's.
bytes image_of(const std::vector<named_side>& sides, bool header, std::uint8_t seed = 1) {
  bytes image = header ? test_support::image_header(static_cast<int>(sides.size())) : bytes{};
  for (const named_side& side : sides) {
    const bytes one = side_bytes(side, seed++);
    image.insert(image.end(), one.begin(), one.end());
  }
  return image;
}

// Sides `first` to `first + count - 1` (from 1) of `image`, behind a fresh
// header when it has one.
bytes sides_of(const bytes& image, bool header, std::size_t first, std::size_t count) {
  bytes out = header ? test_support::image_header(static_cast<int>(count)) : bytes{};
  // Sides count from 1, so the first one starts right behind the header. For sides 3 to 4 of a
  // headed image this is 16 + 2 * 65500 = 131016, and the copy ends at 262016. The range must lie
  // inside the image.
  const std::size_t start = (header ? 16 : 0) + (first - 1) * kSide;
  out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(start),
             image.begin() + static_cast<std::ptrdiff_t>(start + count * kSide));
  return out;
}

// Fills the last side with zeros up to a whole one; an image of whole sides comes back unchanged.
// `header` must say whether the image really starts with one, as the 16 bytes are left out of the
// count.
bytes padded(bytes image, bool header) {
  // Rounds up to whole sides: a headed image of 516 bytes gives (500 + 65499) / 65500 = 1, and is
  // then resized to 65516 bytes.
  const std::size_t sides = (image.size() - (header ? 16 : 0) + kSide - 1) / kSide;
  image.resize((header ? 16 : 0) + sides * kSide, 0);
  return image;
}

// Which sides make a disk: a disk number, a game or a side number that does
// not go up starts another. Each case splits into the disks named, and the
// disks joined give back the image.
TEST_F(Fdsinfo, SplitsAtEachDiskAndJoinsBack) {
  struct split_case {
    const char* what;
    std::vector<named_side> sides;
    // The pair {3, 2} stands for sides 3 and 4, in the form that sides_of takes.
    std::vector<std::pair<std::size_t, std::size_t>> disks;  // first side, count
    const char* said;
  };
  // Each side is judged against the one before it. In the case of side A twice, side 2 starts a
  // disk because its number does not rise from 0, and side 3 joins it because 1 does. In the last
  // case side 3 has a higher side number than side 2 but another disk number, so it stands alone
  // although disk 0 was seen before.
  const split_case cases[] = {
      {"two disks of two sides",
       {{'A', 0, 0}, {'A', 0, 1}, {'A', 1, 0}, {'A', 1, 1}},
       {{1, 2}, {3, 2}},
       "Wrote p-disk1.fds: sides 1 to 2 of game.fds, behind an image header\n"
       "Wrote p-disk2.fds: sides 3 to 4 of game.fds, behind an image header\n"},
      {"one disk of two sides",
       {{'A', 0, 0}, {'A', 0, 1}},
       {{1, 2}},
       "Wrote p-disk1.fds: sides 1 to 2 of game.fds, behind an image header\n"},
      {"two games, each disk 0 side A",
       {{'A', 0, 0}, {'B', 0, 0}},
       {{1, 1}, {2, 1}},
       "Wrote p-disk1.fds: side 1 of game.fds, behind an image header\n"
       "Wrote p-disk2.fds: side 2 of game.fds, behind an image header\n"},
      {"one game's side A twice",
       {{'A', 0, 0}, {'A', 0, 0}, {'A', 0, 1}},
       {{1, 1}, {2, 2}},
       "Wrote p-disk1.fds: side 1 of game.fds, behind an image header\n"
       "Wrote p-disk2.fds: sides 2 to 3 of game.fds, behind an image header\n"},
      {"a disk number that comes back",
       {{'A', 0, 0}, {'A', 1, 0}, {'A', 0, 1}},
       {{1, 1}, {2, 1}, {3, 1}},
       "Wrote p-disk1.fds: side 1 of game.fds, behind an image header\n"
       "Wrote p-disk2.fds: side 2 of game.fds, behind an image header\n"
       "Wrote p-disk3.fds: side 3 of game.fds, behind an image header\n"},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder for each case: outputs left from a case with more disks would upset the
    // count of names below.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const bytes image = image_of(c.sides, true);
    write_file(dir_ / "game.fds", image);
    const outcome split = fdsinfo("--split game.fds p");
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, c.said);
    EXPECT_EQ(split.err, "");
    std::string names;
    for (std::size_t disk = 1; disk <= c.disks.size(); ++disk) {
      const std::string name = "p-disk" + std::to_string(disk) + ".fds";
      EXPECT_TRUE(read_file(dir_ / name) ==
                  sides_of(image, true, c.disks[disk - 1].first, c.disks[disk - 1].second))
          << name;
      names += " " + name;
    }
    // The disks and game.fds itself, nothing more: a disk written beyond the expected ones would
    // show here and not in the loop above.
    EXPECT_EQ(names_in(dir_).size(), c.disks.size() + 1);
    // A join takes two images or more, so the case with a single disk has no way back to test.
    if (c.disks.size() < 2) continue;
    const outcome joined = fdsinfo("--join back.fds" + names);
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, "Wrote back.fds: " + std::to_string(c.sides.size()) + " sides of " +
                              std::to_string(c.disks.size()) + " images, behind an image header\n");
    // The joined header has to count all the sides again, as each disk's own header counts that
    // disk's sides only.
    EXPECT_TRUE(read_file(dir_ / "back.fds") == image);
  }
}

// The header: a split output has one when the image has one; a joined image
// when its first image has one, whatever the others have. Short last sides
// are padded to a whole side.
TEST_F(Fdsinfo, JoinTakesTheFirstImagesHeaderAndPadsShortSides) {
  struct header_case {
    bool first_header;
    bool second_header;
  };
  // The two images never agree on having a header, so the output shows which of them decides.
  for (const header_case c : {header_case{true, false}, header_case{false, true}}) {
    SCOPED_TRACE(c.first_header);
    bytes first = image_of({{'A', 0, 0}}, c.first_header, 1);
    // Another game letter makes the split below start a disk here, though the disk number is 0 in
    // both images. Seeds 5 and 6 keep these sides unlike the first image's.
    bytes second = image_of({{'B', 0, 0}, {'B', 0, 1}}, c.second_header, 5);
    // Takes one side off and puts 500 bytes back, so a headed image is left with 516 bytes. The
    // files end at byte 482 of the side, so both stay whole and the image is still accepted.
    first.resize(first.size() - kSide + 500);    // cut short behind its files
    second.resize(second.size() - kSide + 900);  // so is its last side
    write_file(dir_ / "a.fds", first);
    write_file(dir_ / "b.fds", second);
    const outcome joined = fdsinfo("--join ab.fds a.fds b.fds");
    EXPECT_EQ(joined.status, 0) << joined.err;
    const std::string header = c.first_header ? "behind an image header" : "no image header";
    EXPECT_EQ(joined.out, "Wrote ab.fds: 3 sides of 2 images, " + header + "\n");
    // One header for all three sides, or none; the images' own headers are skipped below, since
    // only sides are carried over.
    bytes expected = c.first_header ? test_support::image_header(3) : bytes{};
    const bytes first_sides = padded(first, c.first_header);
    const bytes second_sides = padded(second, c.second_header);
    expected.insert(expected.end(), first_sides.begin() + (c.first_header ? 16 : 0),
                    first_sides.end());
    expected.insert(expected.end(), second_sides.begin() + (c.second_header ? 16 : 0),
                    second_sides.end());
    EXPECT_TRUE(read_file(dir_ / "ab.fds") == expected);

    const outcome split = fdsinfo("--split ab.fds p");
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "Wrote p-disk1.fds: side 1 of ab.fds, " + header +
                             "\nWrote p-disk2.fds: sides 2 to 3 of ab.fds, " + header + "\n");
    // The split runs on the joined image, so its disks are compared with the padded sides, not
    // with the short images they came from.
    EXPECT_TRUE(read_file(dir_ / "p-disk1.fds") == sides_of(expected, c.first_header, 1, 1));
    EXPECT_TRUE(read_file(dir_ / "p-disk2.fds") == sides_of(expected, c.first_header, 2, 2));
  }
}

// Real images, each of one disk: every pair joined and split again gives
// back both, padded; each split alone gives its one disk.
TEST_F(Fdsinfo, RealImagesJoinAndSplitBack) {
  SHARED_IMAGES_OR_SKIP(images);
  std::vector<fs::path> real;
  for (const auto& entry : fs::directory_iterator(images)) {
    if (entry.path().extension() == ".fds") real.push_back(entry.path());
  }
  // A directory is listed in no fixed order; sorting makes the pairs run in the same order each
  // time.
  std::sort(real.begin(), real.end());
  // Without an image the loops would not run once and the test would pass having checked nothing.
  ASSERT_FALSE(real.empty());
  for (const fs::path& one : real) {
    // An image is paired with itself too: the second copy's side number does not go up from the
    // first's, so the split still gives two disks.
    for (const fs::path& other : real) {
      SCOPED_TRACE(one.filename().string() + " + " + other.filename().string());
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      const outcome joined =
          fdsinfo("--join both.fds '" + one.string() + "' '" + other.string() + "'");
      ASSERT_EQ(joined.status, 0) << joined.err;
      const outcome split = fdsinfo("--split both.fds p");
      ASSERT_EQ(split.status, 0) << split.err;
      // The exact set of names also shows that no third disk was found.
      EXPECT_EQ(names_in(dir_), (std::set<std::string>{"both.fds", "p-disk1.fds", "p-disk2.fds"}));
      // Every real image has its header.
      EXPECT_TRUE(read_file(dir_ / "p-disk1.fds") == padded(read_file(one), true));
      // The second disk has a header because the joined image has one, taken from the first image;
      // the join had dropped the second image's own.
      EXPECT_TRUE(read_file(dir_ / "p-disk2.fds") == padded(read_file(other), true));
    }
    const outcome alone = fdsinfo("--split '" + one.string() + "' alone");
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out,
              "Wrote alone-disk1.fds: side 1 of " + one.string() + ", behind an image header\n");
    EXPECT_TRUE(read_file(dir_ / "alone-disk1.fds") == padded(read_file(one), true));
  }
}

// Every refusal, before anything is written: the folder holds what it held.
TEST_F(Fdsinfo, JoinAndSplitRefusalsLeaveNothingBehind) {
  // Two disks of one side each, so a split of game.fds has two outputs to check before it may
  // write the first.
  const bytes image = image_of({{'A', 0, 0}, {'A', 1, 0}}, true);
  bytes not_a_side = image_of({{'A', 0, 0}, {'A', 0, 1}}, false);
  // The image has no header, so its second side starts at kSide with the block code, and the
  // mark's first character is the byte after it.
  not_a_side[kSide + 1] = '#';  // the second side's mark
  bytes cut = image_of({{'A', 0, 0}}, true);
  // File 0's data block starts at byte 90 (16 + 56 + 2 + 16) and needs 301 bytes, but only 116 are
  // left in the image.
  cut.resize(16 + 100);  // ends inside the first file
  bytes trailing = image_of({{'A', 0, 0}}, false);
  trailing.resize(kSide + 16 + 3, 0x11);  // a header's length of bytes, and 3 more
  struct refusal {
    const char* args;
    int status;
    std::string err;
  };
  const std::string usage = test_support::kFdsinfoUsage;
  // Mistakes in the arguments end with status 2 and the usage, refused images or outputs with
  // status 1 and the message alone. The last case needs all outputs checked first: notes-disk1.fds
  // is free and only notes-disk2.fds is taken, yet neither the names nor notes.txt may change.
  const refusal cases[] = {
      {"--join out.fds game.fds", 2,
       "fdsinfo: --join needs an output and two images or more\n" + usage},
      {"--join '' game.fds game.fds", 2,
       "fdsinfo: the output needs a name, not an empty one\n" + usage},
      {"--split game.fds ''", 2, "fdsinfo: --split needs a prefix, not an empty one\n" + usage},
      {"--join out.fds game.fds notes.txt", 1,
       "fdsinfo: Not a disk image: notes.txt is 5 (5) bytes long, neither whole sides nor a "
       "header and sides\n"},
      {"--split notes.txt p", 1,
       "fdsinfo: Not a disk image: notes.txt is 5 (5) bytes long, neither whole sides nor a "
       "header and sides\n"},
      {"--split game.fds out/", 2,
       "fdsinfo: --split needs a prefix for the names, not a folder: out/ would give "
       "out/-disk1.fds; give out/game to write out/game-disk1.fds\n" +
           usage},
      {"--split game.fds /", 2,
       "fdsinfo: --split needs a prefix for the names, not a folder: / would give /-disk1.fds; "
       "give /game to write /game-disk1.fds\n" +
           usage},
      {"--join game.fds game.fds other.fds", 1,
       "fdsinfo: Can't write the joined image over the 1st image joined: game.fds is the 1st "
       "image joined itself\n"},
      {"--join hard.fds game.fds other.fds", 1,
       "fdsinfo: Can't write the joined image over the 2nd image joined (other.fds): hard.fds "
       "is the 2nd image joined (other.fds) itself\n"},
      {"--join soft.fds game.fds game.fds other.fds", 1,
       "fdsinfo: Can't write the joined image over the 3rd image joined (other.fds): soft.fds "
       "is the 3rd image joined (other.fds) itself\n"},
      {"--join out.fds game.fds odd.fds", 1,
       "fdsinfo: Image odd.fds: side 2 does not look like a disk side: it does not start with a "
       "disk information block (block code 01 and *NINTENDO-HVC*); a joined or split image "
       "holds disk sides alone\n"},
      {"--split cut.fds p", 1,
       "fdsinfo: Image cut.fds: side 1 runs past the end of the source image: file 0's data "
       "block at byte 5a (90) needs 12d (301) bytes, the image ends at byte 74 (116)\n"},
      {"--split trailing.fds p", 1,
       "fdsinfo: Image trailing.fds holds 13 (19) bytes behind its last side, which belong to no "
       "side: a joined or split image carries whole sides alone\n"},
      {"--split x-disk1.fds x", 1,
       "fdsinfo: Can't write the image of a disk over the image split: x-disk1.fds is the image "
       "split itself\n"},
      {"--join notes.txt game.fds other.fds", 1,
       "fdsinfo: OUT notes.txt exists and is no disk image: not replacing it\n"},
      {"--split game.fds notes", 1,
       "fdsinfo: OUT notes-disk2.fds exists and is no disk image: not replacing it\n"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    write_file(dir_ / "game.fds", image);
    write_file(dir_ / "other.fds", image_of({{'B', 0, 0}}, false));
    write_file(dir_ / "odd.fds", not_a_side);
    write_file(dir_ / "cut.fds", cut);
    write_file(dir_ / "trailing.fds", trailing);
    // The prefix x gives the first disk just this name, so splitting this file would write over
    // the image being read.
    write_file(dir_ / "x-disk1.fds", image);
    write_file(dir_ / "notes.txt", std::string("notes"));
    write_file(dir_ / "notes-disk2.fds", std::string("notes"));
    // The hard link and the symbolic link both lead to other.fds under another name, so comparing
    // the names given would not find that output and input are one file.
    fs::create_hard_link(dir_ / "other.fds", dir_ / "hard.fds");
    fs::create_symlink("other.fds", dir_ / "soft.fds");
    fs::create_directory(dir_ / "out");
    // Taken once all the inputs stand, so any difference afterwards comes from the run.
    const std::set<std::string> before = names_in(dir_);
    const outcome r = fdsinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(names_in(dir_), before);
    // The list of names would stay the same if a file were overwritten, so the contents of the one
    // named as an output are compared as well.
    EXPECT_TRUE((read_file(dir_ / "notes.txt") == bytes{'n', 'o', 't', 'e', 's'}));
  }
}

// Bytes behind the last side, however few, belong to no side and are
// refused: 1 to 15 of them behind a headerless image would read as a header by
// the length alone, 16 as one that is no header, and none may be lost.
TEST_F(Fdsinfo, JoinAndSplitRefuseEveryByteBehindTheLastSide) {
  struct tail_case {
    std::size_t tail;
    const char* count;
  };
  // The messages give a number in hexadecimal and then in decimal, so a tail of 15 bytes reads f
  // (15) and one of 100 reads 64 (100).
  const tail_case cases[] = {{1, "1 (1)"},    {3, "3 (3)"},    {15, "f (15)"},
                             {16, "10 (16)"}, {17, "11 (17)"}, {100, "64 (100)"}};
  for (const bool header : {false, true}) {
    const bytes image = image_of({{'A', 0, 0}, {'A', 0, 1}}, header);
    write_file(dir_ / "game.fds", image);
    for (const tail_case& c : cases) {
      SCOPED_TRACE(std::to_string(c.tail) + (header ? " behind a header" : " without one"));
      bytes tailed = image;
      tailed.resize(image.size() + c.tail, 0x61);
      write_file(dir_ / "tail.fds", tailed);
      const std::string refusal = "fdsinfo: Image tail.fds holds " + std::string(c.count) +
                                  " bytes behind its last side, which belong to no side: a "
                                  "joined or split image carries whole sides alone\n";
      const std::set<std::string> before = names_in(dir_);
      // The join has the tail on its second image, behind a first one that is whole, so each input
      // has to be checked and not just the first.
      for (const char* args : {"--join out.fds game.fds tail.fds", "--split tail.fds p"}) {
        SCOPED_TRACE(args);
        const outcome r = fdsinfo(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(names_in(dir_), before);
      }
    }
    // Whole sides alone still join and split, behind their header or not.
    const outcome joined = fdsinfo("--join out.fds game.fds game.fds");
    EXPECT_EQ(joined.status, 0) << joined.err;
    // Two images of two sides make four sides behind one header at most: 262016 bytes with it,
    // 262000 without.
    EXPECT_EQ(fs::file_size(dir_ / "out.fds"), (header ? 16 : 0) + 4 * kSide);
    const outcome split = fdsinfo("--split out.fds p");
    EXPECT_EQ(split.status, 0) << split.err;
    // The side numbers run 0, 1, 0, 1, and the fall back to 0 at side 3 starts the second disk, so
    // each output equals the image that was joined twice.
    EXPECT_TRUE(read_file(dir_ / "p-disk1.fds") == image);
    EXPECT_TRUE(read_file(dir_ / "p-disk2.fds") == image);
    // The next round compares names before and after each refusal; if these outputs were still
    // there, a refusal that wrote one of them would go unnoticed.
    fs::remove(dir_ / "out.fds");
    fs::remove(dir_ / "p-disk1.fds");
    fs::remove(dir_ / "p-disk2.fds");
  }
}

// A header counts 255 sides at most: more, joined behind one, are refused;
// without a header they are joined.
TEST_F(Fdsinfo, JoinRefusesMoreSidesThanAHeaderCounts) {
  // 128 sides are within what a header counts, so the image itself is valid; only joining it with
  // itself, to 256 sides, passes the limit of 255.
  bytes many = test_support::image_header(128);
  const bytes side = side_bytes({'A', 0, 0}, 1);
  for (int i = 0; i < 128; ++i) many.insert(many.end(), side.begin(), side.end());
  write_file(dir_ / "many.fds", many);
  write_file(dir_ / "bare.fds", bytes(many.begin() + 16, many.end()));
  const outcome refused = fdsinfo("--join out.fds many.fds many.fds");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "fdsinfo: The joined image would hold 100 (256) sides, more than the ff (255) its "
            "image header can count: join images without a header (expander --no-header IMAGE "
            "COPY makes one of the first)\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.fds"));
  // The first image has no header, so the output gets none and the limit does not apply, although
  // the second image has one.
  const outcome bare = fdsinfo("--join out.fds bare.fds many.fds");
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.out, "Wrote out.fds: 100 (256) sides of 2 images, no image header\n");
  // Exactly 256 sides, 16768000 bytes: the 16 bytes of the second image's header must not be among
  // them.
  EXPECT_EQ(fs::file_size(dir_ / "out.fds"), 256 * kSide);
}

}  // namespace
