// Any bytes as an expansion list: every lookup ends with a size, "not listed"
// or a refusal, and always the same answer as the slow reference scan.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "expansion_list/expansion_list.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using test_support::lookup_kind;
  using test_support::lookup_result;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const fds::expansion_list list("fuzz.txt", bytes);
  for (std::int32_t side = 1; side <= 12; ++side) {
    std::optional<fds::side_sizes> sizes;
    try {
      sizes = list.section(side);
    } catch (const fds::error&) {
    }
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
  return 0;
}
