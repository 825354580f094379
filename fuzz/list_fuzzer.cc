// Any bytes as an expansion list: every lookup ends with a size, "not listed"
// or a refusal, and always the same answer as the slow reference scan.
#include <cstdint>
#include <string>
#include <vector>

#include "expander/messages.h"
#include "expansion_list/expansion_list.h"
#include "fuzz/fuzz_input.h"
#include "testing/reference_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using testing_images::lookup_kind;
  using testing_images::lookup_result;
  const std::vector<std::uint8_t> bytes(data, data + size);
  expander::expansion_list list("fuzz.txt", bytes);
  for (std::int32_t side = 1; side <= 12; ++side) {
    for (std::int32_t index = 0; index <= 17; ++index) {
      const std::int32_t key = index == 17 ? 255 : index;
      lookup_result got{lookup_kind::not_listed};
      try {
        if (const auto found = list.find(side, key)) got = {lookup_kind::listed, *found};
      } catch (const expander::error&) {
        got = {lookup_kind::bad_line};
      }
      const lookup_result want = testing_images::reference_lookup(bytes, side, key);
      fuzzing::require(got == want, "side " + std::to_string(side) + " index " +
                                        std::to_string(key) + ": lookup differs from the scan");
    }
  }
  return 0;
}
