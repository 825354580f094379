// Writes the bundled sample into a folder: sample.fds, a headerless two-sided
// disk image made up for the purpose, and expand.txt, a list that grows three
// of its files.
//
//   make_sample FOLDER
#include <iostream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/image_builder.h"

namespace {

test_support::file_fixture named(test_support::file_fixture file, const char* name,
                                 std::uint8_t kind) {
  file.name = name;
  file.kind = kind;
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample FOLDER\n";
    return 2;
  }
  using test_support::make_file;
  test_support::side_fixture side1;
  side1.files = {named(make_file(0, 0x40), "BOOT", 0), named(make_file(1, 0x2000), "CHARS", 1),
                 named(make_file(2, 0x1800), "MAIN", 0), named(make_file(3, 0x300), "TEXT", 0)};
  test_support::side_fixture side2;
  side2.files = {named(make_file(0, 0x1000, 2), "DATA1", 0),
                 named(make_file(1, 0x180, 2), "DATA2", 0)};
  const auto image = test_support::build_image({side1, side2}, false);

  const std::string folder = argv[1];
  const std::string list = ";1 first side\r\n2,1A00\r\n3,800\r\n;2\r\n1,200\r\n;9\r\n";
  if (!test_support::write_file(folder + "/sample.fds", image) ||
      !test_support::write_file(folder + "/expand.txt", list)) {
    std::cerr << "make_sample: can't write into " << folder << "\n";
    return 1;
  }
  return 0;
}
