#include "disk_edge/folder_on_disk.h"

#include <string_view>
#include <utility>
#include <vector>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/side_manifest.h"

namespace fds {
namespace {

// A manifest longer than this is no side's.
constexpr std::int64_t kLargestManifest = std::int64_t{1} << 20;

}  // namespace

folder_on_disk::folder_on_disk(const std::string& name, std::int32_t side_count)
    : name_(name), open_(folder_entries::open_top(name)), top_(side_count) {
  folder_entries::list(
      *open_, name_,
      [this](const std::string& entry, entry_kind kind, std::uint64_t) { top_.take(entry, kind); });
}

side_files folder_on_disk::read_side(std::int32_t side, const side_layout& layout,
                                     std::span<const std::uint8_t> side_bytes) {
  const auto found = top_.sides().find(side);
  if (found == top_.sides().end()) return {};
  const std::string& side_name = found->second;
  const std::string side_path = folder_path(name_, side_name);
  const folder_entries::open_folder open =
      folder_entries::open_inside(*open_, side_name, side_path);
  std::optional<side_folder> first_look;
  first_look.emplace(side, side_name, layout, side_bytes);
  std::optional<std::pair<std::string, entry_kind>> manifest;
  const auto take = [&](side_folder& into) {
    return [&into, &manifest](const std::string& entry, entry_kind kind, std::uint64_t size) {
      if (side_folder::is_manifest(entry) && (!manifest || entry < manifest->first)) {
        manifest.emplace(entry, kind);
      }
      into.take(entry, kind, size);
    };
  };
  folder_entries::list(*open, side_path, take(*first_look));
  if (!manifest) return read_bins(*open, side_path, *first_look);
  first_look.reset();
  // A side with a manifest is judged through it: listed again, its lines
  // known.
  side_folder judged(side, side_name, layout, side_bytes);
  {
    const std::string manifest_path = folder_path(side_path, manifest->first);
    if (manifest->second != entry_kind::file) {
      judged.refuse_manifest(manifest->first, not_plain(folder_path(side_name, manifest->first),
                                                        manifest->second, false));
      return std::move(judged).finish();
    }
    std::vector<std::uint8_t> text;
    std::optional<error> too_long;
    folder_entries::read_file(
        *open, manifest->first, manifest_path,
        [&](entry_kind kind, std::uint64_t size) {
          if (kind != entry_kind::file) {
            too_long = not_plain(folder_path(side_name, manifest->first), kind, false);
          } else if (size > kLargestManifest) {
            too_long = error(shown(manifest_path) + " is " +
                             hex_and_decimal(static_cast<std::int64_t>(size)) +
                             " bytes long, above " + hex_and_decimal(kLargestManifest) +
                             ", more than a manifest of a side's files takes");
          }
          return !too_long;
        },
        text);
    if (too_long) {
      judged.refuse_manifest(manifest->first, std::move(*too_long));
      return std::move(judged).finish();
    }
    try {
      judged.use_manifest(
          read_manifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                        manifest_path),
          manifest_path);
    } catch (const error& bad) {
      judged.refuse_manifest(manifest->first, bad);
      return std::move(judged).finish();
    }
    manifest.reset();
    folder_entries::list(*open, side_path, take(judged));
    judged.end_listing();
  }
  return read_bins(*open, side_path, judged);
}

side_files folder_on_disk::read_bins(folder_entries::folder& open, const std::string& side_path,
                                     side_folder& judged) {
  // The files that name the side's files, one at a time.
  std::vector<std::uint8_t> bytes;
  for (const wanted_bin& bin : judged.wanted()) {
    bool accepted = false;
    folder_entries::read_file(
        open, bin.name, folder_path(side_path, bin.name),
        [&](entry_kind kind, std::uint64_t size) {
          return accepted = judged.accepts(bin, kind, size);
        },
        bytes);
    if (accepted) judged.take_bytes(bin, bytes);
    if (judged.refused()) break;
  }
  return std::move(judged).finish();
}

}  // namespace fds
