// A side folder read through its manifest: the lines the .bin files are
// judged against, the lines left without a .bin, and the reading of a side
// folder that lists it again once its manifest is known.
#include "disk_format/file_folder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/folder_names.h"
#include "disk_format/side_manifest.h"

namespace fds {

// The comparison is done in lower case, so two entries whose names differ only in case can both
// match; read_side_folder then settles on the one that sorts first.
bool side_folder::is_manifest(const std::string& name) { return lower_case(name) == kManifestName; }

// Sets up one flag per manifest line, all false and in the order of the lines, because end_listing
// walks both lists by the same position. The flags are sized first: the count has to be read
// before the manifest is moved away.
void side_folder::use_manifest(side_manifest manifest, std::string path) {
  bin_found_.assign(manifest.files.size(), false);
  files_.manifest = std::move(manifest);
  files_.manifest_path = std::move(path);
}

void side_folder::refuse_manifest(const std::string& name, error why) {
  refuse(name, std::move(why));
}

// Gives the first line with this index, or null when there is no manifest or no such line. The
// pointer reaches into files_.manifest, so it holds only until that manifest is replaced.
const manifest_file* side_folder::line_of(std::uint32_t index) const {
  if (!files_.manifest) return nullptr;
  for (const manifest_file& line : files_.manifest->files) {
    if (line.index == index) return &line;
  }
  return nullptr;
}

// True when neither the file nor one before it lies in free space. With files 0 and 1 present, 2
// in free space and 3 present, held(1) is true, but held(2) and held(3) are false. The bound is
// tested first, since the range searched ends at begin() + index.
bool side_folder::held(std::uint32_t index) const {
  return index < layout_.files.size() && !layout_.files[index].in_free_space() &&
         std::none_of(layout_.files.begin(), layout_.files.begin() + index,
                      [](const file_layout& file) { return file.in_free_space(); });
}

// Without a manifest line_of gives null, so no .bin counts as added then.
bool side_folder::added(const wanted_bin& bin) const {
  return !bin.behind && !held(bin.index) && line_of(bin.index) != nullptr;
}

// Has to run after the listing made with the lines known, when a flag still false means a line
// without its .bin. The refusal goes under the .bin name built from the line, and held picks the
// advice: restore the .bin of a file the side has, or write one for a file it lacks.
void side_folder::end_listing() {
  if (!files_.manifest) return;
  for (std::size_t i = 0; i < bin_found_.size(); ++i) {
    if (bin_found_[i]) continue;
    const manifest_file& line = files_.manifest->files[i];
    const std::string expected = folder_file_name(line.index, line.name);
    refuse(expected,
           error("Line " + std::to_string(line.line) + " of " + shown(files_.manifest_path) +
                 " names file " + index_digits(line.index) + " " + shown(safe_name(line.name)) +
                 ", whose .bin " + shown(path(expected)) +
                 (held(line.index)
                      ? " is missing: restore the .bin, or remove the line too to remove the file"
                      : " is missing: write its .bin " + shown(path(expected)) +
                            " to add the file, or remove the line")));
  }
}

// The first listing serves to find a manifest, which may come after other entries. Without one,
// that look is complete and its .bin files are read at once. A manifest that cannot be used is
// refused and ends the reading before a .bin is opened.
side_files read_side_folder(std::int32_t side, const std::string& side_name,
                            const std::string& side_path, const side_layout& layout,
                            std::span<const std::uint8_t> side_bytes,
                            side_folder_entries& entries) {
  std::optional<side_folder> first_look;
  first_look.emplace(side, side_name, layout, side_bytes);
  std::optional<std::pair<std::string, entry_kind>> manifest;
  const auto take = [&](side_folder& into) {
    return [&into, &manifest](const std::string& entry, entry_kind kind, std::uint64_t size) {
      // Of several matching names the one that sorts first wins, whatever order the listing gives
      // them in.
      if (side_folder::is_manifest(entry) && (!manifest || entry < manifest->first)) {
        manifest.emplace(entry, kind);
      }
      into.take(entry, kind, size);
    };
  };
  entries.list(take(*first_look));
  const auto read_bins = [&entries](side_folder& judged) {
    // The files that name the side's files, one at a time.
    std::vector<std::uint8_t> bytes;
    for (const wanted_bin& bin : judged.wanted()) {
      // The buffer is shared by all the .bin files, so this flag keeps bytes from being taken for
      // a .bin that was not accepted.
      bool accepted = false;
      entries.read(
          bin.name,
          [&](entry_kind kind, std::uint64_t size) {
            return accepted = judged.accepts(bin, kind, size);
          },
          bytes);
      if (accepted) judged.take_bytes(bin, bytes);
      if (judged.refused()) break;
    }
    return std::move(judged).finish();
  };
  if (!manifest) return read_bins(*first_look);
  // What the first look concluded goes with it, since it judged the entries without the manifest's
  // lines.
  first_look.reset();
  // A side with a manifest is judged through it: listed again, its lines
  // known.
  side_folder judged(side, side_name, layout, side_bytes);
  const std::string manifest_path = folder_path(side_path, manifest->first);
  if (manifest->second != entry_kind::file) {
    judged.refuse_manifest(manifest->first, not_plain(folder_path(side_name, manifest->first),
                                                      manifest->second, false));
    return std::move(judged).finish();
  }
  std::vector<std::uint8_t> text;
  std::optional<error> too_long;
  entries.read(
      manifest->first,
      [&](entry_kind kind, std::uint64_t size) {
        // Kind and size are judged again at the read itself, as the entry may have changed since
        // it was listed. Despite its name, too_long also carries the refusal of an entry that is
        // not a plain file.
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
  // A manifest that does not parse becomes a refusal of this side's folder instead of an exception
  // to the caller.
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
  entries.list(take(judged));
  judged.end_listing();
  return read_bins(judged);
}

}  // namespace fds
