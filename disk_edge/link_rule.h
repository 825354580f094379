// Which symbolic links a program writes through. A link in a folder that is
// sticky and anyone may write to (/tmp) is followed only when it belongs to
// the process's user or to the folder's owner, as the kernel follows one when
// it protects such links: a link another user planted there cannot send a
// write anywhere. Elsewhere, and on Windows, a link is followed.
#ifndef DISK_EDGE_LINK_RULE_H_
#define DISK_EDGE_LINK_RULE_H_

#include <filesystem>
#include <string_view>

namespace fds {

// Where writing through `link` ends: the name its chain of symbolic links
// names, which need not exist yet; `link` itself when it is no link. Empty
// for a loop. Throws fds::error naming a link that may not be followed:
// "Can't write WRITTEN through the link NAME: it belongs to another user, in
// a folder anyone may write to", WRITTEN as "the copy".
std::filesystem::path link_target(std::filesystem::path link, std::string_view written);

// True when the kernel would follow `link` for this process (see above);
// always on Windows. One file per platform.
bool may_follow(const std::filesystem::path& link);

}  // namespace fds

#endif  // DISK_EDGE_LINK_RULE_H_
