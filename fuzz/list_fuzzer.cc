// Any bytes as an expansion list: every lookup ends with a size, "not listed"
// or a refusal, and always the same answer as the slow reference scan; and
// fdsinfo --check reads it against a two-sided image without failing, calling
// it clean only when the expander would grow a file with it and refuse
// nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "expansion_list/expansion_list.h"
#include "fdsinfo/check.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/image_builder.h"
#include "tests/support/memory_files.h"
#include "tests/support/reference_lookup.h"

namespace {

// Two sides of three files, the second one's count naming a file in free
// space, and side 9 of one file.
const std::vector<std::uint8_t>& image() {
  static const std::vector<std::uint8_t> built = [] {
    std::vector<test_support::side_fixture> sides(9, test_support::small_three_files());
    sides[1].file_count = 4;
    return test_support::build_image(sides, false);
  }();
  return built;
}

void check_against_the_image(const std::vector<std::uint8_t>& list) {
  const fds::check_result result =
      fds::check_list(fds::read_image(image(), "game.fds"), "game.fds", list, "fuzz.txt");
  if (!result.clean) return;
  test_support::memory_files files;
  files.readable["game.fds"] = image();
  files.readable["fuzz.txt"] = list;
  const auto run = test_support::run_in_memory("game.fds copy.fds fuzz.txt 0", files);
  fuzzing::require(run.status == 0, "a clean list is refused: " + run.console);
  fuzzing::require(run.console.find("ID FOUND:") != std::string::npos,
                   "a clean list finds no file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using test_support::lookup_kind;
  using test_support::lookup_result;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const fds::expansion_list list("fuzz.txt", bytes);
  for (std::int32_t side = 1; side <= 12; ++side) {
    std::optional<fds::side_sizes> sizes;
    fds::section_reading reading = list.read_section(side);
    if (!reading.refusal) sizes = reading.sizes;
    for (std::int32_t index = 0; index <= 17; ++index) {
      const std::int32_t key = index == 17 ? 255 : index;
      lookup_result got{lookup_kind::bad_line};
      if (sizes) {
        got = {lookup_kind::not_listed};
        if (const auto found = sizes->find(static_cast<std::uint32_t>(key))) {
          got = {lookup_kind::listed, static_cast<std::int32_t>(*found)};
        }
      }
      const lookup_result want = test_support::reference_lookup(bytes, side, key);
      fuzzing::require(got == want, "side " + std::to_string(side) + " index " +
                                        std::to_string(key) + ": lookup differs from the scan");
    }
  }
  check_against_the_image(bytes);
  return 0;
}
