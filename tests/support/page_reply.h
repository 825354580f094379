// The core's replies to the page read, each held to its description,
// web/page_contract.json, field by field, for the page's unit tests.
#ifndef TESTS_SUPPORT_PAGE_REPLY_H_
#define TESTS_SUPPORT_PAGE_REPLY_H_

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "tests/support/json_reader.h"

namespace test_support {

// The reply of `call` read, after checking it is one of the objects the
// contract says the call gives: the name of that object, and the value. A
// reply that is none of them fails the test that reads it.
std::pair<std::string, fds::testing::json_value> reply(const std::string& call,
                                                       const std::string& text);

// The bytes of `text`, as the page hands a list or a patch to the core.
inline std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_PAGE_REPLY_H_
