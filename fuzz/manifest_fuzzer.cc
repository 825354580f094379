// Any bytes as a side's manifest: reading never fails but by fds::error, and
// whatever it accepts, written back in the writer's line format, reads again
// as the same fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "disk_format/side_manifest.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fds::side_manifest read;
  try {
    read = fds::read_manifest(text, "files/side1/files.txt");
  } catch (const fds::error&) {
    return 0;
  }
  const std::string again = fds::write_manifest_lines(read);
  fds::side_manifest reread;
  try {
    reread = fds::read_manifest(again, "files/side1/files.txt");
  } catch (const fds::error& e) {
    fuzzing::require(false, std::string("the written lines are refused: ") + e.what());
  }
  fuzzing::require(reread.boot_file_code == read.boot_file_code, "the boot file code differs");
  fuzzing::require(reread.file_count == read.file_count, "the file count differs");
  fuzzing::require(reread.files.size() == read.files.size(), "the number of file lines differs");
  for (std::size_t i = 0; i < read.files.size(); ++i) {
    const fds::manifest_file& a = read.files[i];
    const fds::manifest_file& b = reread.files[i];
    fuzzing::require(a.index == b.index && a.id == b.id && a.name == b.name && a.kind == b.kind &&
                         a.load_address == b.load_address,
                     "file line " + std::to_string(i) + " reads back otherwise");
  }
  // Written again, the lines are the same bytes: nothing drifts.
  fuzzing::require(fds::write_manifest_lines(reread) == again,
                   "the lines drift when written again");
  return 0;
}
