// The link rule on POSIX systems: the kernel's protection of links in
// sticky folders anyone may write to.
#include <sys/stat.h>
#include <unistd.h>

#include "disk_edge/link_rule.h"

namespace fds {

bool may_follow(const std::filesystem::path& link) {
  std::filesystem::path folder = link.parent_path();
  if (folder.empty()) folder = ".";
  struct stat in {};
  struct stat link_status {};
  if (stat(folder.c_str(), &in) != 0 || lstat(link.c_str(), &link_status) != 0) return false;
  const bool sticky_and_open = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
  return !sticky_and_open || link_status.st_uid == geteuid() || link_status.st_uid == in.st_uid;
}

}  // namespace fds
