/*
 * Follows a chain of symbolic links by hand, one hop at a time, and puts each link to the owner
 * rule before reading where it leads.
 */
#include "common/link_rule.h"

#include <string>

#include "common/error.h"
#include "common/file_name.h"
#include "common/shown_text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fds {
namespace fs = std::filesystem;
namespace {

// True when the kernel would follow `link` for this process (see the header).
bool may_follow([[maybe_unused]] const fs::path& link) {
#ifdef _WIN32
  return true;
#else
  fs::path folder = link.parent_path();
  if (folder.empty()) folder = ".";
  struct stat in {};
  struct stat link_status {};
  // lstat gives the owner of the link itself, where stat would give its target's. If either call
  // fails, the link counts as one not to follow.
  if (stat(folder.c_str(), &in) != 0 || lstat(link.c_str(), &link_status) != 0) return false;
  const bool sticky_and_open = (in.st_mode & S_ISVTX) && (in.st_mode & S_IWOTH);
  return !sticky_and_open || link_status.st_uid == geteuid() || link_status.st_uid == in.st_uid;
#endif
}

}  // namespace

fs::path link_target(fs::path link, std::string_view written) {
  // The bound ends a loop such as a -> b -> a, which then gives the empty path.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) return link;
    if (!may_follow(link)) {
      throw error("Can't write " + std::string(written) + " through the link " +
                  shown(utf8_name(link)) +
                  ": it belongs to another user, in a folder anyone may write to");
    }
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    // A relative target counts from the link's own folder: /tmp/a holding b/c leads to /tmp/b/c.
    link = target.is_absolute() ? target : link.parent_path() / target;
  }
  return {};
}

}  // namespace fds
