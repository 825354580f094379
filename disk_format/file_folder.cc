/*
 * Turns the listed entries of an extracted image folder into new sizes and data for a disk side's
 * files, or into one refusal. folder_top maps the top's entries to side numbers, and a side_folder
 * then judges one side: take filters the listing, wanted names what to open, accepts and
 * take_bytes judge each opened file, and finish hands over the result collected in files_. Names
 * are built and checked by the same functions, so a .bin is matched by rebuilding the name it
 * should have. read_side_files sends files held in memory through the same judging, but skips the
 * listing and the name check.
 */
#include "disk_format/file_folder.h"

#include <algorithm>
#include <utility>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/folder_names.h"
#include "disk_format/side_manifest.h"

namespace fds {
namespace {

// These three are in lower case because they are compared with names that lower_case has already
// converted; a capital here would never match.
constexpr std::string_view kBin = ".bin";
constexpr std::string_view kBehind = "behind-";
constexpr std::string_view kSide = "side";

// With both end iterators given, std::equal also compares lengths, so a name that is only a prefix
// of the other counts as different.
bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A side number in the sides' own terms: hexadecimal, with the decimal the
// folder's name gives from 10 on.
std::string side_text(std::int32_t side) { return count_text(static_cast<std::uint32_t>(side)); }

std::string kind_text(entry_kind kind) {
  switch (kind) {
    case entry_kind::file:
      return "a file";
    case entry_kind::folder:
      return "a folder";
    case entry_kind::link:
      return "a symbolic link";
    case entry_kind::pipe:
      return "a pipe";
    case entry_kind::device:
      return "a device";
    case entry_kind::socket:
      return "a socket";
    case entry_kind::other:
      break;
  }
  return "an entry of another kind";
}

// What a .bin's name says, letter case aside: counted file II, or file KK
// behind the counted files; nothing for a name of any other form.
struct bin_name {
  bool behind = false;
  std::uint32_t index = 0;
};
// Expects a name already in lower case. "02-main____.bin" gives index 2; "behind-100-song____.bin"
// gives behind and index 256. The text after the dash is not judged here: side_folder::take
// compares the whole name later.
std::optional<bin_name> read_bin_name(const std::string& lower) {
  if (!lower.ends_with(kBin)) return std::nullopt;
  bin_name read;
  std::string_view rest(lower);
  if (rest.starts_with(kBehind)) {
    read.behind = true;
    rest.remove_prefix(kBehind.size());
  }
  // The value sticks at FFFFFFFF once it gets there, so a long run of digits cannot wrap round to
  // a small index that the side does hold. Before each step it is at most FFFFFFFF, so multiplying
  // by 16 stays well within 64 bits.
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (; digits < rest.size() && hex_digit_value(rest[digits]) >= 0; ++digits) {
    value = std::min<std::uint64_t>(
        value * 16 + static_cast<std::uint64_t>(hex_digit_value(rest[digits])), 0xFFFFFFFF);
  }
  // Counted files have two digits; the files behind them two or more.
  if (digits < 2 || (!read.behind && digits > 2) || digits >= rest.size() || rest[digits] != '-') {
    return std::nullopt;
  }
  read.index = static_cast<std::uint32_t>(value);
  return read;
}

}  // namespace

// Gives one character per byte, so the length is kept, but different names can give the same text:
// "A*" and "A?" both become "A_". The index in front of the name is what tells such files apart.
std::string safe_name(std::span<const std::uint8_t> name) {
  std::string text;
  for (const std::uint8_t c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    text += kept ? static_cast<char>(c) : '_';
  }
  return text;
}

// Pads to two digits and never cuts: 5 gives "05", and 256 gives "100".
std::string index_digits(std::uint32_t value) {
  std::string digits = hex_text(value).str();
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}

// Changes only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string folder_side_name(std::int32_t side) { return "side" + std::to_string(side); }

std::string folder_file_name(std::uint32_t index, std::span<const std::uint8_t> name) {
  return index_digits(index) + "-" + safe_name(name) + std::string(kBin);
}

std::string folder_behind_name(std::uint32_t order, std::span<const std::uint8_t> name) {
  return std::string(kBehind) + index_digits(order) + "-" + safe_name(name) + std::string(kBin);
}

// A folder that already ends in a slash or backslash gets no second one: "files/" and "side1" give
// "files/side1".
std::string folder_path(const std::string& folder, const std::string& inside) {
  if (folder.empty()) return inside;
  return folder + (folder.ends_with('/') || folder.ends_with('\\') ? "" : "/") + inside;
}

error not_plain(const std::string& path, entry_kind kind, bool folder) {
  return error(
      shown(path) + " is " + kind_text(kind) + ", not a " +
      (folder ? "folder: only plain folders are read" : "file: only plain files are read"));
}

// Keeps `named` sorted and holding the smallest names seen so far, whatever the listing order.
// Once it is full, each call leaves one more name out: the new one if it sorts last, otherwise the
// current last. In 150 names given from last to first, the final 50 each push one out, so `more`
// ends at 50.
void ignored_entries::add(std::string path) {
  const auto at = std::lower_bound(named.begin(), named.end(), path);
  if (named.size() == kMostNamed) {
    ++more;
    if (at == named.end()) return;
    named.pop_back();
  }
  // The place is searched again because pop_back may have removed the very element `at` pointed
  // to. std::move is only a cast here, so lower_bound still sees the whole path before insert
  // takes it.
  named.insert(std::lower_bound(named.begin(), named.end(), path), std::move(path));
}

std::vector<std::string> ignored_lines(const ignored_entries& ignored, const std::string& folder) {
  std::vector<std::string> lines;
  for (const std::string& path : ignored.named) {
    lines.push_back(shown(folder_path(folder, path)) +
                    " is not a side folder or a .bin file of one");
  }
  if (ignored.more > 0) {
    // An empty `where` stands for the top, so the count is then given for the folder itself.
    const std::string where = ignored.where.empty() ? folder : folder_path(folder, ignored.where);
    lines.push_back(shown(where) + " holds " + counted(ignored.more, "more entry", "more entries") +
                    " left alone likewise");
  }
  return lines;
}

// The test for no refusal yet is needed because refusal_at_ starts empty and no name sorts before
// an empty one. The strict comparison keeps the earlier refusal when two concern the same name.
void folder_top::refuse(const std::string& at, error why) {
  if (!refusal_ || at < refusal_at_) {
    refusal_ = std::move(why);
    refusal_at_ = at;
  }
}

// Narrows step by step: the form of the name, the side's number, the entry's kind, then whether
// the side is already claimed. A name of another form is ignored rather than refused, and that
// includes "side0" and "side01", as side names have no leading zero.
void folder_top::take(const std::string& name, entry_kind kind) {
  const std::string lower = lower_case(name);
  // substr throws when it starts past the end, so the start is held to the length for names
  // shorter than "side".
  const std::string_view digits =
      std::string_view(lower).substr(std::min(lower.size(), kSide.size()));
  if (!lower.starts_with(kSide) || digits.empty() || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    ignored_.add(name);
    return;
  }
  const std::string lacks =
      ", but the image has " + counted(static_cast<std::uint32_t>(side_count_), "side", "sides");
  // Nine digits give at most 999999999, which fits in 32 bits; ten might not. The number is
  // therefore refused unconverted, and the message leaves it out.
  if (digits.size() > 9) {
    return refuse(name, error(shown(name) + " is a folder for a side" + lacks));
  }
  std::int32_t side = 0;
  for (const char c : digits) side = side * 10 + (c - '0');
  if (side > side_count_) {
    return refuse(name, error(shown(name) + " is a folder for side " + side_text(side) + lacks));
  }
  // Checked before the side is claimed, so a pipe or link named as a side folder never takes the
  // place in sides_.
  if (kind != entry_kind::folder) return refuse(name, not_plain(name, kind, true));
  // Names that differ only in case, such as "Side1" and "side1", reach the same number. emplace
  // keeps the one listed first, and minmax orders the pair so that the message reads the same
  // whichever came first.
  const auto [at, added] = sides_.emplace(side, name);
  if (!added) {
    const auto [first, second] = std::minmax(at->second, name);
    refuse(first, error("Two folders for side " + side_text(side) + ": " + shown(first) + " and " +
                        shown(second)));
  }
}

// Nothing means there are no new bytes to use, which differs from an empty span, a file whose new
// data is empty. The span points into `data` and lasts only as long as that entry does.
std::optional<std::span<const std::uint8_t>> side_files::data_of(std::uint32_t index) const {
  const auto found = data.find(index);
  if (found == data.end()) return std::nullopt;
  return std::span<const std::uint8_t>(found->second);
}

side_folder::side_folder(std::int32_t side, std::string folder_name, const side_layout& layout,
                         std::span<const std::uint8_t> side_bytes)
    : side_(side), folder_name_(std::move(folder_name)), layout_(layout), side_bytes_(side_bytes) {
  files_.ignored.where = folder_name_;
}

// Follows the same rule as folder_top::refuse, but the refusal goes straight into the result.
// Files read later can still replace it with one about an earlier name.
void side_folder::refuse(const std::string& at, error why) {
  if (!files_.reading.refusal || at < refusal_at_) {
    files_.reading.refusal = std::move(why);
    refusal_at_ = at;
  }
}

// Asks only whether the side has such a place, not whether the name fits. Passing it is what lets
// later steps use the index on the layout.
std::optional<error> side_folder::target_refusal(const std::string& name, bool behind,
                                                 std::uint32_t index) const {
  const std::string shown_path = shown(path(name));
  const std::string of_side = "side " + side_text(side_);
  if (!behind) {
    if (layout_.file_count == 0) {
      return error(shown_path + " names a counted file, but " + of_side + " has no counted files");
    }
    if (index >= layout_.file_count) {
      return error(shown_path + " names no counted file: " + of_side + " has " +
                   counted(layout_.file_count, "counted file", "counted files"));
    }
    return std::nullopt;
  }
  if (index >= layout_.carried.size()) {
    return error(shown_path + " names no file behind the counted files: " + of_side + " has " +
                 (layout_.carried.empty()
                      ? "none"
                      : counted(layout_.carried.size(), "file", "files") + " behind them"));
  }
  return std::nullopt;
}

// False makes callers drop the .bin without a refusal of their own. A counted file must lie wholly
// within side_bytes_, since its name and data are sliced from there. The order matters:
// layout_.files is indexed only once the behind and added cases are out of the way.
bool side_folder::readable(const wanted_bin& bin) const {
  if (layout_.missing) return false;  // the side is refused as past the image's end
  if (bin.behind || added(bin)) return true;
  const file_layout& file = layout_.files[bin.index];
  return file.end_offset() <= side_bytes_.size();
}

std::span<const std::uint8_t> side_folder::name_field(const wanted_bin& bin) const {
  if (bin.behind) return layout_.carried[bin.index].name;
  return file_name_field(side_bytes_, layout_.files[bin.index]);
}

// The upper limit comes first and holds for every kind of file, so the later casts of a length to
// 32 bits lose nothing. After it, a file behind the counted ones must match its size exactly, an
// added one may have any length, and a held one may grow but not shrink.
std::optional<error> side_folder::size_refusal(const wanted_bin& bin, std::uint64_t size) const {
  const std::string shown_path = shown(path(bin.name));
  if (size > kLargestFileSize) {
    return error(shown_path + " is " + hex_and_decimal(static_cast<std::int64_t>(size)) +
                 " bytes long, above " + hex_and_decimal(kLargestFileSize) +
                 ", the largest size a file can have");
  }
  if (bin.behind) {
    if (size != layout_.carried[bin.index].size) return changed_behind(bin);
    return std::nullopt;
  }
  if (added(bin)) return std::nullopt;
  const std::uint32_t stored = layout_.files[bin.index].stored_size;
  // Past this line `stored - size` is above zero. With 20 (32) bytes stored and 10 (16) given, the
  // message says the last 10 (16) would be lost. An empty .bin for an empty file returns here too.
  if (size >= stored) return std::nullopt;
  const std::string file = "file " + hex_text(bin.index) + " of side " + side_text(side_);
  const std::string zeros = "; write zero bytes there if that is meant";
  if (size == 0) {
    return error(shown_path + " is empty, but " + file + " holds " + hex_and_decimal(stored) +
                 " bytes: the copy would lose them all" + zeros);
  }
  return error(shown_path + " is " + hex_and_decimal(static_cast<std::int64_t>(size)) +
               " bytes long, shorter than the " + hex_and_decimal(stored) + " bytes " + file +
               " holds: the copy would lose its last " +
               hex_and_decimal(static_cast<std::int64_t>(stored - size)) + " bytes" + zeros);
}

error side_folder::changed_behind(const wanted_bin& bin) const {
  return error(shown(path(bin.name)) +
               " is not the file it was: the files behind the counted files are carried as they "
               "are, and cannot be changed");
}

// subspan does not check its bounds, so the bin must have passed readable first, and must not be
// an added one, which has no stored data.
std::span<const std::uint8_t> side_folder::stored_data(const wanted_bin& bin) const {
  if (bin.behind) {
    const carried_file& file = layout_.carried[bin.index];
    return side_bytes_.subspan(file.header_offset + kFileBlocksLength, file.size);
  }
  const file_layout& file = layout_.files[bin.index];
  return side_bytes_.subspan(file.data_offset(), file.stored_size);
}

// The checks run from the name to the contents: the form of the name, the manifest's line, whether
// the place exists, the full name, a second claim on the place, the kind and at last the size. The
// first that fails ends the judging of this entry, but the listing goes on, since an entry with an
// earlier name may still supply the side's refusal.
void side_folder::take(const std::string& name, entry_kind kind, std::uint64_t size) {
  const std::string lower = lower_case(name);
  const std::optional<bin_name> read = read_bin_name(lower);
  if (!read) {
    // The side's manifest is read where a side is rebuilt from it.
    if (!is_manifest(name)) files_.ignored.add(path(name));
    return;
  }
  const wanted_bin bin{name, read->behind, read->index};
  const manifest_file* line = bin.behind ? nullptr : line_of(bin.index);
  // A missing line asks for the file's removal while its .bin asks to keep it, so neither is
  // followed. An index below the file count that is not held passes on to the ordinary checks.
  if (files_.manifest && !bin.behind && !line &&
      (held(bin.index) || bin.index >= layout_.file_count)) {
    return refuse(name, error(shown(path(name)) + " has no line in " + shown(files_.manifest_path) +
                              ": restore its line to keep the file, or remove the .bin too to "
                              "remove the file"));
  }
  // A .bin for the line's index is its .bin, refused or not: the line is not
  // also refused as without one.
  if (line) bin_found_[static_cast<std::size_t>(line - files_.manifest->files.data())] = true;
  // A line that keeps its file's name judges the .bin as a folder without a
  // manifest does; one with a new name asks for the .bin of that name.
  const bool renamed =
      line && (!held(bin.index) ||
               !same_bytes(line->name, file_name_field(side_bytes_, layout_.files[bin.index])));
  // Also true for a line whose index the side does not hold. target_refusal is skipped in that
  // case, because an added file may lie beyond the present count.
  if (renamed) {
    const std::string expected = folder_file_name(bin.index, line->name);
    if (lower_case(expected) != lower) {
      return refuse(name, error(shown(path(name)) + " does not match line " +
                                std::to_string(line->line) + " of " + shown(files_.manifest_path) +
                                ", which names file " + index_digits(bin.index) + " " +
                                shown(safe_name(line->name)) + ": its .bin is " + shown(expected)));
    }
  } else if (std::optional<error> why = target_refusal(name, bin.behind, bin.index)) {
    return refuse(name, std::move(*why));
  }
  // Must stand between the check of the place and name_field, which reads the side's own bytes for
  // a counted file.
  if (!readable(bin)) return;
  const std::string which = "file " + hex_text(bin.index) +
                            (bin.behind ? " behind the counted files" : "") + " of side " +
                            side_text(side_);
  if (!renamed) {
    // The name --extract gives the file: another one's is another image's.
    const std::span<const std::uint8_t> field = name_field(bin);
    const std::string expected =
        bin.behind ? folder_behind_name(bin.index, field) : folder_file_name(bin.index, field);
    if (lower_case(expected) != lower) {
      return refuse(name, error(shown(path(name)) + " is not " + which + ", which is " +
                                shown(safe_name(field)) + " (its .bin is " + shown(expected) +
                                "): does the folder come from another image?"));
    }
  }
  // The full name has matched by now, letter case aside, so two claims on one place can only be
  // the same name in different case.
  const auto [at, added_now] = wanted_.emplace(std::pair(bin.behind, bin.index), name);
  if (!added_now) {
    const auto [first, second] = std::minmax(at->second, name);
    return refuse(first, error("Two files for " + which + ": " + shown(path(first)) + " and " +
                               shown(path(second))));
  }
  if (kind != entry_kind::file) return refuse(name, not_plain(path(name), kind, false));
  if (std::optional<error> why = size_refusal(bin, size)) return refuse(name, std::move(*why));
}

// The map is ordered by place, so the names are sorted again. Once something is refused no data
// will be used, and an empty list saves the reading.
std::vector<wanted_bin> side_folder::wanted() const {
  std::vector<wanted_bin> bins;
  if (refused()) return bins;
  for (const auto& [key, name] : wanted_) bins.push_back({name, key.first, key.second});
  std::sort(bins.begin(), bins.end(),
            [](const wanted_bin& a, const wanted_bin& b) { return a.name < b.name; });
  return bins;
}

// Repeats the last two checks of take, since an entry may have changed between being listed and
// being opened. A false result has already recorded its refusal.
bool side_folder::accepts(const wanted_bin& bin, entry_kind kind, std::uint64_t size) {
  if (kind != entry_kind::file) {
    refuse(bin.name, not_plain(path(bin.name), kind, false));
    return false;
  }
  if (std::optional<error> why = size_refusal(bin, size)) {
    refuse(bin.name, std::move(*why));
    return false;
  }
  return true;
}

// Judges the length of the bytes really received, which for picked files is the first size check.
// Bytes equal to the stored ones leave no trace in the result. A changed counted file is entered
// in sizes, lengths and data; an added one has nothing to compare with and skips sizes.
void side_folder::take_bytes(const wanted_bin& bin, std::span<const std::uint8_t> bytes) {
  if (!accepts(bin, entry_kind::file, bytes.size())) return;
  if (!added(bin)) {
    const std::span<const std::uint8_t> stored = stored_data(bin);
    if (std::equal(stored.begin(), stored.end(), bytes.begin(), bytes.end())) return;
    if (bin.behind) return refuse(bin.name, changed_behind(bin));
    files_.reading.sizes.add(bin.index, static_cast<std::uint32_t>(bytes.size()));
  }
  // Recorded before the limit below is applied, so the length is known even when the bytes are
  // dropped.
  files_.lengths[bin.index] = static_cast<std::uint32_t>(bytes.size());
  // Changed files that hold more than a side make it overflow: their data is
  // never written, and need not be kept.
  if (kept_ + bytes.size() <= kSideLength) {
    files_.data[bin.index].assign(bytes.begin(), bytes.end());
    kept_ += bytes.size();
  }
}

// No listing came before, so the place is checked here, ahead of readable, which uses the index on
// the layout.
void side_folder::take_picked(const wanted_bin& bin, std::span<const std::uint8_t> bytes) {
  if (std::optional<error> why = target_refusal(bin.name, bin.behind, bin.index)) {
    return refuse(bin.name, std::move(*why));
  }
  if (readable(bin)) take_bytes(bin, bytes);
}

side_files read_side_files(const file_folder& folder, std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes) {
  const auto found = folder.sides.find(side);
  // A side with no picked files gives an empty result: no sizes, no data and no refusal.
  if (found == folder.sides.end()) return {};
  side_folder judged(side, "", layout, side_bytes);  // messages name each file as picked
  // Picked names can repeat, and refuse keeps the earlier of two refusals under one name, so a
  // counted file's comes before that of one behind.
  for (const bool behind : {false, true}) {
    for (const auto& [index, file] : behind ? found->second.behind : found->second.files) {
      judged.take_picked({file.name, behind, index}, file.bytes);
    }
  }
  return std::move(judged).finish();
}

section_reading read_folder_side(const file_folder& folder, std::int32_t side,
                                 const side_layout& layout,
                                 std::span<const std::uint8_t> side_bytes) {
  return read_side_files(folder, side, layout, side_bytes).reading;
}

// `from_folder` is taken by value and becomes the result. Sizes are merged even when one reading
// is refused, so a caller must look at the refusal before using them.
section_reading merge_readings(section_reading from_folder, const section_reading& from_list) {
  for (std::uint32_t index = 0; index < side_sizes::kIndexes; ++index) {
    if (const auto size = from_list.sizes.find(index)) from_folder.sizes.add(index, *size);
  }
  if (!from_folder.refusal) from_folder.refusal = from_list.refusal;
  return from_folder;
}

}  // namespace fds
