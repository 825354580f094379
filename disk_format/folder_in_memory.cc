#include "disk_format/folder_in_memory.h"

#include <functional>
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
                                   const std::string& root, std::string name)
    : name_(std::move(name)), top_(side_count) {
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
  // The side's folder as a listing and its files give it, as on disk.
  class side_in_memory : public side_folder_entries {
   public:
    side_in_memory(const folder_in_memory& folder, const std::string& side_name)
        : folder_(folder), side_name_(side_name) {}
    void list(
        const std::function<void(const std::string&, entry_kind, std::uint64_t)>& take) override {
      const auto listing = folder_.listed_.find(side_name_);
      if (listing == folder_.listed_.end()) return;
      for (const auto& [name, size] : listing->second) {
        take(name, size ? entry_kind::file : entry_kind::folder, size.value_or(0));
      }
    }
    void read(const std::string& name,
              const std::function<bool(entry_kind, std::uint64_t)>& accepts,
              std::vector<std::uint8_t>& bytes) override {
      const auto file = folder_.files_.find(side_name_ + "/" + name);
      if (file == folder_.files_.end()) {
        accepts(entry_kind::folder, 0);
        return;
      }
      if (accepts(entry_kind::file, file->second.size())) bytes = file->second;
    }

   private:
    const folder_in_memory& folder_;
    const std::string& side_name_;
  };
  side_in_memory entries(*this, side_name);
  return read_side_folder(side, side_name, folder_path(name_, side_name), layout, side_bytes,
                          entries);
}

}  // namespace fds
