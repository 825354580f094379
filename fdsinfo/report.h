// What fdsinfo prints of an image: a table of its sides and files as a user
// needs it to write an expansion list, and a list to start from.
#ifndef FDSINFO_REPORT_H_
#define FDSINFO_REPORT_H_

#include <span>
#include <string>
#include <vector>

#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"

namespace fds {

// The table fdsinfo prints for the image named `name`: its summary, then one
// part per side.
std::string describe_side(const side_report& side);
std::string describe(const image_report& report, const std::string& name);

// An expansion list naming every counted file with its stored size, which the
// expander reads back unchanged. Sides whose number has no side digit are left
// out and named in `skipped`.
starting_list make_starting_list(const image_report& report);

}  // namespace fds

#endif  // FDSINFO_REPORT_H_
