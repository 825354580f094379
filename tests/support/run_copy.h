// The expander's copy of an image made in memory, for the unit tests that
// judge copies.
#ifndef TESTS_SUPPORT_RUN_COPY_H_
#define TESTS_SUPPORT_RUN_COPY_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "expander/run.h"
#include "tests/support/memory_files.h"

namespace test_support {

// The expander's own copy of `original` with `list`, run in memory; a run
// that refuses it is a test failure, and gives an empty copy.
inline std::vector<std::uint8_t> expanded(
    const std::vector<std::uint8_t>& original, const std::string& list,
    fds::run_request::header_choice header = fds::run_request::header_choice::as_source) {
  memory_files files;
  files.readable["a"] = original;
  files.readable["l"] = std::vector<std::uint8_t>(list.begin(), list.end());
  fds::run_request request;
  request.source = "a";
  request.copy = "b";
  request.list = "l";
  request.header = header;
  std::ostringstream console;
  std::ostringstream warnings;
  EXPECT_EQ(fds::run(request, console, warnings, files), 0) << console.str();
  return files.copy.value_or(std::vector<std::uint8_t>{});
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_RUN_COPY_H_
