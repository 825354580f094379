#include "disk_format/folder_in_memory.h"

#include <set>
#include <utility>

namespace fds {
namespace {

// An entry a system adds to a zip of a folder, not one of the folder's own.
bool system_entry(const std::string& name) { return name == "__MACOSX" || name.starts_with('.'); }

}  // namespace

std::string wrapping_folder(const std::vector<folder_entry>& entries) {
  std::set<std::string> folders;
  for (const folder_entry& entry : entries) {
    const std::size_t slash = entry.path.find('/');
    const std::string top = entry.path.substr(0, slash);
    if (system_entry(top)) continue;
    if (slash == std::string::npos) return "";  // a file at the top
    folders.insert(top);
  }
  if (folders.size() != 1) return "";
  // A side folder at the top is the folder's own.
  folder_top probe(0x7FFFFFFF);
  probe.take(*folders.begin(), entry_kind::folder);
  return probe.sides().empty() && !probe.refusal() ? *folders.begin() : "";
}

folder_in_memory::folder_in_memory(std::vector<folder_entry> entries, std::int32_t side_count,
                                   const std::string& root)
    : top_(side_count) {
  const std::string prefix = root.empty() ? "" : root + "/";
  for (folder_entry& entry : entries) {
    if (!entry.path.starts_with(prefix) || entry.path.size() == prefix.size()) continue;
    std::string path = entry.path.substr(prefix.size());
    // Each folder on the way lists the next part: a folder, or the file.
    std::string folder;
    std::size_t from = 0;
    while (true) {
      const std::size_t slash = path.find('/', from);
      const std::string name = path.substr(from, slash - from);
      if (name.empty()) break;  // "side1/" or "a//b": no name of its own
      auto& listing = listed_[folder];
      if (slash == std::string::npos) {
        if (!listing.contains(name)) {
          listing[name] = entry.bytes.size();
          files_.emplace(path, std::move(entry.bytes));
        }
        break;
      }
      if (!listing.contains(name)) listing[name] = std::nullopt;
      if (listing[name]) break;  // a file of that name came first
      folder = path.substr(0, slash);
      from = slash + 1;
    }
  }
  for (const auto& [name, size] : listed_[""]) {
    top_.take(name, size ? entry_kind::file : entry_kind::folder);
  }
}

side_files folder_in_memory::read_side(std::int32_t side, const side_layout& layout,
                                       std::span<const std::uint8_t> side_bytes) const {
  const auto found = top_.sides().find(side);
  if (found == top_.sides().end()) return {};
  const std::string& side_name = found->second;
  side_folder judged(side, side_name, layout, side_bytes);
  const auto listing = listed_.find(side_name);
  if (listing != listed_.end()) {
    for (const auto& [name, size] : listing->second) {
      judged.take(name, size ? entry_kind::file : entry_kind::folder, size.value_or(0));
    }
  }
  for (const wanted_bin& bin : judged.wanted()) {
    const std::vector<std::uint8_t>& bytes = files_.at(side_name + "/" + bin.name);
    if (judged.accepts(bin, entry_kind::file, bytes.size())) judged.take_bytes(bin, bytes);
    if (judged.refused()) break;
  }
  return std::move(judged).finish();
}

}  // namespace fds
