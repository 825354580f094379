/*
 * Drives an aligned_writer with scripted steps and compares what reaches an in-memory sink with
 * the bytes put in. The sink notes each write's offset, length and piece addresses, so the tests
 * can check page alignment, write size and whether bytes went out from the caller's own memory.
 * The parameterised test builds the expected stream beside the writer, checks the state at each
 * flush, and inspects the recorded writes once finish() has sent the rest. Two further tests cover
 * a single small copy and a sink that throws.
 */
#include "common/aligned_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/error.h"

namespace fds {
namespace {

constexpr std::size_t kPage = aligned_writer::kPage;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A sink in memory that keeps each write: where its pieces lay, and their
// bytes. It fails the write numbered `failing` (from 0), if any.
class recording_sink : public byte_sink {
 public:
  // The pieces are views, not copies: their addresses tell where bytes were sent from, but the
  // memory behind them may change after the write, so contents are compared through `bytes`.
  struct one_write {
    std::uint64_t offset = 0;
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t length = 0;
  };
  std::vector<one_write> writes;
  std::vector<std::uint8_t> bytes;
  int failing = -1;

  void write(byte_pieces pieces) override {
    // Thrown before anything is recorded, so a failed write leaves both `writes` and `bytes` as
    // they were. The default of -1 matches no count of writes.
    if (static_cast<int>(writes.size()) == failing) {
      throw error("Can't write file \"copy.fds\": No space left on device");
    }
    one_write made{bytes.size(), {pieces.begin(), pieces.end()}, 0};
    for (const auto piece : pieces) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      made.length += piece.size();
    }
    writes.push_back(std::move(made));
  }
};

std::vector<std::uint8_t> numbered(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    // The low byte of i * 131 repeats every 256 bytes, so the last term shifts the pattern every
    // 512: with seed 1, byte 0 is 7 and byte 512 is 8. Neighbouring blocks that change places then
    // show up in a comparison.
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
  }
  return bytes;
}

// One step of a copy: bytes that stay where they are, bytes copied, bytes
// built in place, or the window moving on (a flush).
enum class step_kind { lasting, copied, appended, flush };
struct step {
  step_kind kind;
  std::size_t length = 0;
  std::size_t times = 1;
};

struct writer_case {
  const char* name;
  std::vector<step> steps;
};

void PrintTo(const writer_case& one, std::ostream* out) { *out << one.name; }

class AlignedWriterCases : public testing::TestWithParam<writer_case> {};

TEST_P(AlignedWriterCases, WritesEveryByteInOrderAlignedToPagesAboutAMebibyteAtATime) {
  recording_sink sink;
  aligned_writer writer(sink);
  std::vector<std::uint8_t> expected;
  // Lasting bytes stay put until the next flush; they are kept here for the
  // whole test.
  std::vector<std::vector<std::uint8_t>> lasting;
  lasting.reserve(4096);
  std::uint32_t seed = 0;
  for (const step& one : GetParam().steps) {
    for (std::size_t time = 0; time < one.times; ++time) {
      // A new seed for each repetition gives neighbouring steps of equal size different bytes, so
      // a swap between them is noticed. A flush has length 0 and yields an empty run.
      const std::vector<std::uint8_t> bytes = numbered(one.length, ++seed);
      switch (one.kind) {
        case step_kind::lasting:
          lasting.push_back(bytes);
          writer.add_lasting(lasting.back());
          break;
        case step_kind::copied: {
          std::vector<std::uint8_t> passing = bytes;
          writer.add_copied(passing);
          passing.assign(passing.size(), 0xee);  // gone once added
          break;
        }
        case step_kind::appended: {
          const std::span<std::uint8_t> room = writer.append(one.length);
          // Fatal, since the copy below would run past a shorter room.
          ASSERT_EQ(room.size(), one.length);
          std::copy(bytes.begin(), bytes.end(), room.begin());
          break;
        }
        case step_kind::flush:
          writer.flush();
          // Everything went out but the bytes behind the last page boundary.
          EXPECT_EQ(sink.bytes.size() % kPage, 0u);
          // The subtraction is unsigned: had the sink received more than was added, the difference
          // would wrap to a huge value and fail here too.
          EXPECT_LT(expected.size() - sink.bytes.size(), kPage);
          EXPECT_EQ(writer.written(), sink.bytes.size());
          break;
      }
      if (one.kind != step_kind::flush) expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
  }
  writer.finish();

  EXPECT_EQ(sink.bytes, expected);
  EXPECT_EQ(writer.written(), expected.size());
  for (std::size_t i = 0; i < sink.writes.size(); ++i) {
    const recording_sink::one_write& made = sink.writes[i];
    SCOPED_TRACE("write " + std::to_string(i) + " of " + std::to_string(sink.writes.size()));
    EXPECT_GT(made.length, 0u);
    EXPECT_EQ(made.offset % kPage, 0u);
    // Only the last write may have a length that is not whole pages; any other would leave its
    // successor starting unaligned.
    if (i + 1 < sink.writes.size()) {
      EXPECT_EQ(made.length % kPage, 0u);
    }
    EXPECT_LE(made.pieces.size(), aligned_writer::kMostPieces + 1);
    // A write goes out once a mebibyte gathers: past it by less than its last
    // piece, and a page held back before it.
    const std::size_t last_piece = made.pieces.back().size();
    // With a 16-byte header and sides of 65500, sixteen sides make 1048016 bytes, short of a
    // mebibyte's 1048576; the seventeenth brings 1113516, over by less than one side.
    EXPECT_LT(made.length, aligned_writer::kWritePiece + last_piece + kPage);
  }
}

// The 16-byte header puts the sides that follow off page boundaries, and two flushes in a row test
// one with nothing added in between.
INSTANTIATE_TEST_SUITE_P(
    AlignedWriter, AlignedWriterCases,
    testing::Values(writer_case{"Nothing", {}},
                    writer_case{"LessThanAPage", {{step_kind::copied, 100}, {step_kind::flush}}},
                    writer_case{"HeaderThenSides",
                                {{step_kind::copied, 16},
                                 {step_kind::lasting, 65500, 40},
                                 {step_kind::flush},
                                 {step_kind::lasting, 65500, 7}}},
                    writer_case{"SidesBuiltInPlace",
                                {{step_kind::appended, 65500, 30},
                                 {step_kind::flush},
                                 {step_kind::appended, 65500, 3}}},
                    writer_case{"MixedPiecesAndMovingWindows",
                                {{step_kind::lasting, 3000, 5},
                                 {step_kind::flush},
                                 {step_kind::copied, 12345, 9},
                                 {step_kind::appended, 777, 20},
                                 {step_kind::flush},
                                 {step_kind::lasting, 4096, 300},
                                 {step_kind::flush},
                                 {step_kind::flush},
                                 {step_kind::appended, 1}}},
                    writer_case{"ManySmallPieces",
                                {{step_kind::lasting, 10, 1500},
                                 {step_kind::flush},
                                 {step_kind::lasting, 3, 700}}},
                    writer_case{"APieceLargerThanTheBuffers",
                                {{step_kind::copied, 5},
                                 {step_kind::appended, 3 * kMiB + 5},
                                 {step_kind::copied, 2 * kMiB},
                                 {step_kind::lasting, 2 * kMiB + 1}}}),
    [](const testing::TestParamInfo<writer_case>& info) { return info.param.name; });

TEST(AlignedWriter, LastingBytesGoOutFromWhereTheyAreOthersAreCopied) {
  recording_sink sink;
  aligned_writer writer(sink);
  const std::vector<std::uint8_t> side = numbered(65500, 1);
  std::vector<std::uint8_t> header = numbered(16, 2);
  writer.add_copied(header);
  header.assign(16, 0);
  writer.add_lasting(side);
  writer.finish();

  ASSERT_EQ(sink.writes.size(), 1u);
  // Part of the side may be copied, so one piece with more than 60000 of its 65500 bytes is
  // enough. Assigning 16 bytes to the 16-byte header kept its buffer, so its address range still
  // holds for the check.
  bool side_in_place = false;
  for (const auto piece : sink.writes[0].pieces) {
    EXPECT_FALSE(lies_within(piece, header));
    side_in_place |= piece.size() > 60000 && lies_within(piece, side);
  }
  EXPECT_TRUE(side_in_place);
  std::vector<std::uint8_t> expected = numbered(16, 2);
  expected.insert(expected.end(), side.begin(), side.end());
  EXPECT_EQ(sink.bytes, expected);
}

TEST(AlignedWriter, AFailingSinkStopsTheCopyWithItsMessage) {
  recording_sink sink;
  sink.failing = 1;
  aligned_writer writer(sink);
  const std::vector<std::uint8_t> bytes = numbered(3 * kMiB, 3);
  // Either an add or finish() may be the call that reaches the sink a second time, so both stand
  // inside the try.
  try {
    for (std::size_t at = 0; at < bytes.size(); at += 65500) {
      writer.add_copied(
          std::span(bytes).subspan(at, std::min<std::size_t>(65500, bytes.size() - at)));
    }
    writer.finish();
    FAIL() << "the second write failed, and the copy went on";
  } catch (const error& failure) {
    EXPECT_STREQ(failure.what(), "Can't write file \"copy.fds\": No space left on device");
  }
  ASSERT_EQ(sink.writes.size(), 1u);
  // Only the first write arrived, so its bytes are compared with the start of the source, and
  // written() must leave the failed write out.
  EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), bytes.begin()));
  EXPECT_EQ(writer.written(), sink.bytes.size());
}

}  // namespace
}  // namespace fds
