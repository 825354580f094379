#include "web/page_report.h"

#include <gtest/gtest.h>

namespace fds {
namespace {

// A size typed in the page's table is judged by the list's own grammar, its
// characters counted from the first one typed.
TEST(PageSizeFault, SaysWhyTypedTextIsNoSizeCountingFromItsFirstCharacter) {
  struct {
    const char* typed;
    const char* fault;  // "" for a size
  } cases[] = {
      {"1A00", ""},
      {"0000ffff", ""},
      {"", "\"\" is no size: the size is empty"},
      {"1A 00", "\"1A 00\" is no size: character 3 is a blank, not a hexadecimal digit"},
      {"G", "\"G\" is no size: character 1 is \"G\", not a hexadecimal digit"},
      {"123456789", "\"123456789\" is no size: the size has more than 8 digits"},
      {"1,2", "\"1,2\" is no size: character 2 is \",\", not a hexadecimal digit"},
      {"\x1b[2K", "\"\\x1b[2K\" is no size: character 1 is \"\\x1b\", not a hexadecimal digit"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_size_fault(c.typed), c.fault) << c.typed;
}

}  // namespace
}  // namespace fds
