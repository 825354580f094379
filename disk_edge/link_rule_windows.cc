// The link rule on Windows: a link is followed.
#include "disk_edge/link_rule.h"

namespace fds {

bool may_follow(const std::filesystem::path&) { return true; }

}  // namespace fds
