/*
 * Settles which folder an extraction fills and words its refusals, so that platform code can share
 * both. Trailing separators are stripped from the name and from each link target before its last
 * name is tested. The refusals are returned, not thrown: the throw is left to the caller.
 */
#include "disk_edge/extract_folder_rules.h"

#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/link_rule.h"

namespace fds::extract_rules {
namespace fs = std::filesystem;

namespace {

// `path` without the separators behind its last name.
fs::path without_trailing_separators(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  // "a/b/" has an empty last name and becomes "a/b". A root has no relative path, which ends the
  // loop: its parent is itself.
  return path;
}

}  // namespace

fs::path destination(const std::string& name) {
  fs::path path = without_trailing_separators(file_path(name));
  for (int hops = 0; hops < 40; ++hops) {
    // Tested on every hop, so a link that points to .. is refused like the name itself. An empty
    // name or a root gives an empty last name here.
    const fs::path last = path.filename();
    if (last.empty() || last == "." || last == "..") {
      throw cant_write_into(name, "name the folder itself, not . or .. or a root");
    }
    const fs::path target = link_target(path, "the files");
    if (target.empty()) break;
    if (target == path) return path;
    path = without_trailing_separators(target);
  }
  throw cant_write_into(name, "its links lead round in a loop");
}

error not_empty(const std::string& name) {
  return error("Folder " + shown(name) + " is not empty: the files go into a new or empty folder");
}

error not_a_folder(const std::string& name) { return cant_write_into(name, "it is not a folder"); }

error not_yours(const std::string& name) {
  return cant_write_into(name,
                         "the folder belongs to another user; the files go into a new folder or "
                         "an empty one of your own");
}

error cant_write_into(const std::string& name, const std::string& reason) {
  return error("Can't write the files into " + shown(name) + ": " + reason);
}

error cant_write_file(const std::string& name, const std::string& side, const std::string& file,
                      const std::string& reason) {
  return error("Can't write file " + shown(utf8_name(file_path(name) / side / file)) + ": " +
               reason);
}

}  // namespace fds::extract_rules
