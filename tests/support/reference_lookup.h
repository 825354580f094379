// The list lookup done the slow, obvious way: every lookup scans the list from
// its start, byte by byte, and reads the whole section of its side. It serves
// as the measure for the real lookup, which indexes the list once.
#ifndef TESTS_SUPPORT_REFERENCE_LOOKUP_H_
#define TESTS_SUPPORT_REFERENCE_LOOKUP_H_

#include <cstdint>
#include <optional>
#include <span>

namespace test_support {

enum class lookup_kind { listed, not_listed, bad_line };

struct lookup_result {
  lookup_kind kind;
  std::int32_t size = 0;  // for `listed`
  bool operator==(const lookup_result&) const = default;
};

lookup_result reference_lookup(std::span<const std::uint8_t> list, std::int32_t side,
                               std::int32_t index);

}  // namespace test_support

#endif  // TESTS_SUPPORT_REFERENCE_LOOKUP_H_
