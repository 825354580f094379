// The fixture of the .qd end-to-end tests: the .qd side built from the
// builder's blocks, the copy an empty list gives, and the round trip through
// a .qd and back.
#ifndef TESTS_QD_TEST_H_
#define TESTS_QD_TEST_H_

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/support/command_test.h"
#include "tests/support/drive_crc.h"
#include "tests/support/image_builder.h"
#include "tests/support/program_test.h"

namespace qd_tests {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::make_file;
using test_support::outcome;
using test_support::read_file;
using test_support::side_fixture;
using test_support::write_file;

inline constexpr std::size_t kQdSide = 0x10000;

class Qd : public test_support::program_test {
 protected:
  // The .qd side of `side`, built here from the blocks the builder laid out,
  // each followed by the drive register's CRC, low byte first.
  static bytes expected_qd_side(const side_fixture& side) {
    const bytes built = test_support::build_side(side);
    bytes qd;
    const auto block = [&](std::size_t offset, std::size_t length) {
      const std::span<const std::uint8_t> bytes_of_block(built.data() + offset, length);
      qd.insert(qd.end(), bytes_of_block.begin(), bytes_of_block.end());
      const std::uint16_t crc = test_support::drive_register_crc(bytes_of_block);
      qd.push_back(static_cast<std::uint8_t>(crc & 0xFF));
      qd.push_back(static_cast<std::uint8_t>(crc >> 8));
    };
    block(0, 56);
    block(56, 2);
    for (std::size_t i = 0; i < side.files.size(); ++i) {
      const std::size_t at = test_support::file_offset(side, i);
      block(at, 16);
      block(at + 16, 1 + side.files[i].data.size());
    }
    qd.resize(kQdSide, 0);
    return qd;
  }

  // The copy an empty list gives of `image`, with the header the expander
  // gives it.
  bytes empty_list_copy(const std::string& image) {
    write_file(dir_ / "empty.txt", ";9\r\n");
    const outcome r = expand_command("'" + image + "' empty-copy.fds empty.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(dir_ / "empty-copy.fds");
  }

  // Converts `image` to a .qd and back, with a header when the copy has one,
  // and says whether the result is the empty list's copy.
  void expect_round_trip(const std::string& image) {
    const bytes copy = empty_list_copy(image);
    const bool header = !copy.empty() && copy[0] == 'F';
    const outcome to = fdsinfo("--to-qd '" + image + "' trip.qd");
    ASSERT_EQ(to.status, 0) << to.err;
    const bytes qd = read_file(dir_ / "trip.qd");
    EXPECT_EQ(qd.size() % kQdSide, 0u);
    EXPECT_EQ(qd.size() / kQdSide, (copy.size() - (header ? 16 : 0)) / 65500);
    const outcome from =
        fdsinfo(std::string("--from-qd trip.qd trip.fds") + (header ? " --header" : ""));
    ASSERT_EQ(from.status, 0) << from.err;
    EXPECT_EQ(from.err, "");
    EXPECT_TRUE(read_file(dir_ / "trip.fds") == copy);
  }
};

}  // namespace qd_tests

#endif  // TESTS_QD_TEST_H_
