// fdsinfo --check: the findings of the list check, put into words.
#ifndef FDSINFO_CHECK_H_
#define FDSINFO_CHECK_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "inspection/list_check.h"

namespace fds {

// A count in decimal and its noun, as a check's closing line counts what it
// listed: "1 refusal", "12 entries not used".
std::string counted_in_decimal(std::size_t count, const char* one, const char* many);

// The report fdsinfo --check prints.
std::string describe(const check_findings& found, const std::string& image_name,
                     const std::string& list_name);

struct check_result {
  std::string text;
  // It names at least one file that grows, the expander uses every entry,
  // and it would refuse nothing.
  bool clean = false;
};

check_result check_list(const image_report& image, const std::string& image_name,
                        std::span<const std::uint8_t> list, const std::string& list_name);

}  // namespace fds

#endif  // FDSINFO_CHECK_H_
