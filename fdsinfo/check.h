// A check of an expansion list against an image, before expanding: every
// entry, whether the expander will use it and why not, lines it never reads
// that look like entries, text that is not plain ASCII, every refusal the
// expander would make with the list, and each side's room after the
// expansion. The list is read by the expander's own rules.
#ifndef FDSINFO_CHECK_H_
#define FDSINFO_CHECK_H_

#include <cstdint>
#include <span>
#include <string>

#include "fdsinfo/report.h"

namespace fds {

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
