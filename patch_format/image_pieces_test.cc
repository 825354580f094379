// The image a patch makes, held in pieces: every sequence of appends and
// repeats gives the bytes a plain vector would, whether its copies come from
// the bytes the writer holds or are followed back through the pieces; no
// patch makes more pieces than it has steps, and copies of copies chained
// past what can be followed in linear time are refused.
#include "patch_format/image_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// The same steps on a plain vector, byte by byte, as the formats describe a
// copy that overlaps what it writes.
struct plain_image {
  bytes made;
  void append(const bytes& b) { made.insert(made.end(), b.begin(), b.end()); }
  void repeat(std::uint64_t from, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) made.push_back(made[from + i]);
  }
};

bytes counting(std::size_t length, std::uint8_t first) {
  bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(first + i * 7);
  return b;
}

fds::error never_too_long() { return fds::error("followed too long"); }

struct step {
  bool repeat;
  std::uint64_t from_end;  // for a repeat: how far before the end it starts
  std::uint64_t length;
};

struct pieces_case {
  std::string name;
  std::vector<step> steps;
};

TEST(ImagePieces, GiveTheBytesAPlainCopyGives) {
  const std::vector<pieces_case> cases = {
      {"long appends only", {{false, 0, 5000}, {false, 0, 300}, {false, 0, 70000}}},
      {"short appends kept together", {{false, 0, 3}, {false, 0, 10}, {false, 0, 255}}},
      {"a run of one byte", {{false, 0, 1000}, {true, 1, 200000}}},
      {"a run of one byte, shorter than a piece", {{false, 0, 1000}, {true, 1, 20}}},
      {"a short period over pieces", {{false, 0, 100}, {false, 0, 400}, {true, 450, 150000}}},
      {"a period of a side, repeated", {{false, 0, 65500}, {true, 65500, 65500 * 5 + 17}}},
      {"a copy from the middle, no overlap", {{false, 0, 300}, {false, 0, 40}, {true, 330, 100}}},
      {"a copy across short and long pieces",
       {{false, 0, 10}, {false, 0, 3000}, {false, 0, 5}, {true, 3015, 3015}}},
      {"a long period whose last repeat is cut",
       {{false, 0, 70000}, {false, 0, 9}, {true, 70009, 200000}}},
      {"repeats of repeats", {{false, 0, 500}, {true, 1, 300}, {true, 800, 1600}, {true, 7, 99}}},
  };
  for (const pieces_case& c : cases) {
    fds::image_pieces image;
    plain_image plain;
    // Appended bytes must outlive the image.
    std::vector<bytes> sources;
    sources.reserve(c.steps.size());
    std::uint8_t first = 1;
    for (const step& s : c.steps) {
      if (s.repeat) {
        image.repeat(image.size() - s.from_end, s.length);
        plain.repeat(plain.made.size() - s.from_end, s.length);
      } else {
        sources.push_back(counting(static_cast<std::size_t>(s.length), first += 13));
        image.append(sources.back());
        plain.append(sources.back());
      }
    }
    EXPECT_EQ(image.size(), plain.made.size()) << c.name;
    EXPECT_LE(image.piece_count(), c.steps.size()) << c.name;
    // The writer's own window, and windows so short that most copies are
    // followed back through the pieces.
    for (const std::size_t window :
         {fds::image_pieces::kWindow, std::size_t{16}, std::size_t{1024}}) {
      EXPECT_EQ(image.joined(never_too_long, window), plain.made) << c.name << ", " << window;
    }
  }
}

TEST(ImagePieces, StayFewHoweverThePatchCutsThemUp) {
  // A hostile patch: single bytes, each from somewhere else, then the whole
  // image copied over and over, doubling it each time: a piece a step, and
  // written as a plain copy makes it.
  bytes source = counting(1 << 16, 5);
  fds::image_pieces image;
  plain_image plain;
  for (std::size_t i = 0; i < 4096; ++i) {
    const bytes one(source.begin() + static_cast<std::ptrdiff_t>((i * 37) % source.size()),
                    source.begin() + static_cast<std::ptrdiff_t>((i * 37) % source.size() + 1));
    image.append({source.data() + (i * 37) % source.size(), 1});
    plain.append(one);
  }
  for (int i = 0; i < 10; ++i) {
    plain.repeat(0, plain.made.size());
    image.repeat(0, image.size());
  }
  ASSERT_EQ(image.size(), 4096u << 10);
  EXPECT_LE(image.piece_count(), 4096u + 10);
  EXPECT_EQ(image.joined(never_too_long, 1 << 12), plain.made);
}

TEST(ImagePieces, ChainsOfCopiesTooLongToFollowAreRefused) {
  // Three bytes from three places, then each two a copy of two that
  // straddle the last two pieces, from two or three bytes before in turn, so
  // that no copy leads to bytes in one piece nor joins the one before; then,
  // far past the writer's window, the chain copied again and again: each
  // byte of it followed through every copy before it.
  const bytes a = {0x41};
  const bytes b = {0x42};
  const bytes c = {0x43};
  fds::image_pieces image;
  image.append(a);
  image.append(b);
  image.append(c);
  for (std::uint64_t i = 1; i < 2000; ++i) image.repeat(image.size() - (i % 2 == 0 ? 2 : 3), 2);
  ASSERT_GT(image.piece_count(), 1900u);
  const bytes filler(4096, 0x11);
  image.append(filler);
  for (int i = 0; i < 8; ++i) image.repeat(0, 4000);
  ASSERT_EQ(image.size(), 3 + 2 * 1999 + 4096 + 8 * 4000u);
  bool refused = false;
  try {
    image.joined([] { return fds::error("too long"); }, 1024);
  } catch (const fds::error& e) {
    refused = std::string(e.what()) == "too long";
  }
  EXPECT_TRUE(refused);
}

}  // namespace
