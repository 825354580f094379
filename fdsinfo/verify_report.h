// The report fdsinfo --verify prints, from what the verification found
// (inspection/verify.h).
#ifndef FDSINFO_VERIFY_REPORT_H_
#define FDSINFO_VERIFY_REPORT_H_

#include <string>

#include "inspection/verify.h"

namespace fds {

// The report fdsinfo --verify prints. `contents_name`, for a verification
// with new contents, says where they come from ("the folder files").
std::string describe(const verification& result, const std::string& original_name,
                     const std::string& copy_name, const std::string& contents_name = "");

}  // namespace fds

#endif  // FDSINFO_VERIFY_REPORT_H_
