/*
 * Walks a chain of links one hop at a time, so that may_follow() judges each link before its
 * target is read.
 */
#include "disk_edge/link_rule.h"

#include <string>

#include "common/error.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace fs = std::filesystem;

fs::path link_target(fs::path link, std::string_view written) {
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
    // A relative target counts from its link's folder: /a/b naming c/d leads to /a/c/d.
    link = target.is_absolute() ? target : link.parent_path() / target;
  }
  return {};
}

}  // namespace fds
