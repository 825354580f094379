/*
 * Turns the lines of a side's manifest into a description of the rebuilt side, then carries it
 * into the side's plan and its final bytes. The planner makes one pass over the lines, building a
 * header block for each and choosing stored or new data while it adds up the length. It then
 * settles the carried bytes, the file count and whether the side is restructured, and only after
 * that collects warnings, which read those results. Warnings on load ranges and boot IDs compare a
 * file as the source held it with the same file rebuilt, so a clash the source already had is
 * passed over.
 */
#include "disk_format/side_rebuild.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_words.h"

namespace fds {
namespace {

// Warnings of load ranges that newly meet, at most so many per side.
constexpr std::size_t kMostPairWarnings = 64;

// Compared only with files that load at boot into the PPU's memory: a CPU file at the same address
// is not taken for the licence file.
constexpr std::uint16_t kLicenceAddress = 0x2800;

// A kind that maps to none takes no part in the range warnings or in the search for the licence
// file.
enum class memory { none, cpu, ppu };

memory memory_of(std::uint8_t kind) {
  if (kind == 0) return memory::cpu;
  if (kind == 1 || kind == 2) return memory::ppu;
  return memory::none;
}

// One past the last address of the memory. Whatever is not cpu gets the PPU's end, so callers must
// rule out none first.
std::uint32_t memory_end(memory where) { return where == memory::cpu ? 0xE000 : 0x4000; }

// "05", as a manifest writes an index.
std::string index_text(std::uint32_t index) {
  std::string text = hex_text(index).str();
  // The size test keeps the unsigned subtraction from wrapping when the text already has more than
  // two digits.
  return std::string(text.size() < 2 ? 2 - text.size() : 0, '0') + text;
}

// "(FONT2, PRG at 6400)"
std::string file_text(std::span<const std::uint8_t> name, std::uint8_t kind,
                      std::uint16_t address) {
  // The qualified name is needed: the overload being defined here hides the namespace's own
  // file_text from an unqualified call.
  return fds::file_text(name, kind_text(kind), address);
}

// What the source side held of a file, as the disk loaded it.
struct before {
  bool at_boot = false;
  memory where = memory::none;
  // The range runs from first up to, not including, end. Both are 32 bits wide so that a load
  // address plus a size cannot wrap: FF00 plus 200 gives 10100, not 0100.
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint8_t id = 0;
};

// The same of a rebuilt file.
struct after {
  bool at_boot = false;
  memory where = memory::none;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};

// Ends are exclusive, so 6000-6100 and 6100-6200 only touch and do not meet. An empty range meets
// nothing, even when it starts inside the other.
bool ranges_meet(std::uint32_t a_first, std::uint32_t a_end, std::uint32_t b_first,
                 std::uint32_t b_end) {
  return a_first < a_end && b_first < b_end && a_first < b_end && b_first < a_end;
}

// Serves one plan() call: the result is built up in r_ and moved out at the end. The layout, bytes
// and manifest are borrowed and must outlive the planner.
class rebuild_planner {
 public:
  rebuild_planner(std::int32_t side, const side_layout& layout,
                  std::span<const std::uint8_t> side_bytes, const side_manifest& manifest,
                  const std::string& path, rebuild_data folder)
      : layout_(layout), bytes_(side_bytes), manifest_(manifest), folder_(folder) {
    r_.side = side;
    r_.manifest_path = path;
    while (held_ < layout.files.size() && !layout.files[held_].in_free_space()) ++held_;
  }

  // The steps depend on their order: rebuilt() reads the boot file code, warn_count the final file
  // count, and the warnings the finished list of files.
  side_rebuild plan() {
    r_.boot_file_code = manifest_.boot_file_code;
    bool in_order = manifest_.files.size() == held_;
    for (std::size_t i = 0; in_order && i < held_; ++i) {
      in_order = manifest_.files[i].index == i;
    }
    bool fields_kept = true;
    r_.content_length = kSideHeadLength;
    for (std::size_t place = 0; place < manifest_.files.size(); ++place) {
      rebuilt_file file = plan_file(manifest_.files[place], place, in_order);
      if (file.held) {
        // Compares all that stands ahead of the size field, then the kind, with the stored header.
        // The size is left out because new data in place may change it without making the side
        // restructured.
        const file_layout& stored = layout_.files[*file.held];
        const auto from = bytes_.begin() + stored.header_offset;
        fields_kept =
            fields_kept &&
            std::equal(file.header.begin(), file.header.begin() + kFileSizeOffset, from) &&
            file.header[kFileKindOffset] == from[kFileKindOffset];
      }
      r_.content_length += kFileBlocksLength + std::uint64_t{file.size};
      // Keeps the first line that runs over; the files after it still add to the length, so the
      // total excess is known.
      if (r_.content_length > kSideLength && !r_.overflow_line) r_.overflow_line = file.line;
      r_.files.push_back(std::move(file));
    }
    // The carried bytes start behind the source's last held file, wherever that file now stands or
    // even if it was removed. Taking the larger end keeps the length from going below zero when
    // nothing is carried.
    r_.behind_from = held_ == 0 ? kSideHeadLength : layout_.files[held_ - 1].end_offset();
    r_.behind_end = std::max(r_.behind_from, layout_.carried_end);
    r_.content_length += r_.behind_end - r_.behind_from;
    if (r_.content_length > kSideLength && !r_.overflow_line) r_.overflow_line = 0;

    const std::size_t surplus = layout_.file_count - held_;
    const std::size_t lines = r_.files.size();
    const bool count_as_stored = manifest_.file_count == layout_.file_count;
    // The cap stops the narrowing cast from wrapping: 254 lines with a surplus of 3 make 257,
    // which becomes 255 where a bare cast would give 1.
    r_.file_count = count_as_stored
                        ? static_cast<std::uint8_t>(std::min<std::size_t>(lines + surplus, 0xFF))
                        : manifest_.file_count;
    r_.restructured = !in_order || !fields_kept || r_.file_count != layout_.file_count ||
                      r_.boot_file_code != layout_.boot_file_code;

    std::vector<std::uint16_t> sizes;
    for (const rebuilt_file& file : r_.files) sizes.push_back(file.size);
    for (const carried_file& file : layout_.carried) sizes.push_back(file.size);
    // Worked out for every rebuild, though take_rebuild copies it into the plan only when the side
    // is restructured.
    r_.hardware = hardware_room_left(sizes);
    r_.hardware_warning = hardware_room_warning(r_.side, r_.hardware);

    if (r_.restructured) {
      warn_free_space();
      warn_count(lines, surplus, count_as_stored);
      warn_load_ranges();
      warn_boot_ids();
    }
    // Checked even when the side is not restructured, because new data alone is enough to change
    // the licence file.
    warn_licence();
    // A member is not moved on return by itself, hence the explicit move; it leaves r_ spent.
    return std::move(r_);
  }

 private:
  rebuilt_file plan_file(const manifest_file& line, std::size_t place, bool in_order) {
    rebuilt_file file;
    file.line = line.line;
    file.index = line.index;
    // An index from held_ upward makes an added file, even where the source counts a file of that
    // index in its free space.
    if (line.index < held_) file.held = line.index;
    const auto length = folder_.lengths ? folder_.lengths->find(line.index)
                                        : std::map<std::uint32_t, std::uint32_t>::const_iterator();
    // Testing the pointer first matters: without a map, the iterator above is a default one that
    // must not be compared.
    const bool new_data = folder_.lengths && length != folder_.lengths->end();
    if (new_data) {
      // An oversized length is held at the top rather than cut: 70000 becomes 65535, where a bare
      // cast would leave 4464 and could pass for fitting.
      file.size = static_cast<std::uint16_t>(std::min<std::uint32_t>(length->second, 0xFFFF));
      if (folder_.data) {
        if (const auto kept = folder_.data->find(line.index); kept != folder_.data->end()) {
          // Only a view of the folder's bytes, so the folder's map must outlive the finished
          // rebuild. When a length is known but the data was not kept, the size still counts and
          // this stays unset.
          file.data = std::span<const std::uint8_t>(kept->second);
        }
      }
    } else if (file.held) {
      const file_layout& stored = layout_.files[*file.held];
      file.size = stored.stored_size;
      // Set only when the source's data is reused; warn_licence takes its absence to mean new
      // contents.
      file.stored_data_at = stored.data_offset();
    }
    std::array<std::uint8_t, kFileHeaderLength>& header = file.header;
    header[0] = kFileHeaderBlockCode;
    // Keeping stored numbers while the files are in order lets a side with unusual numbers still
    // match its stored headers; renumbering it would make it count as restructured.
    header[kFileNumberOffset] =
        in_order && file.held ? bytes_[layout_.files[*file.held].header_offset + kFileNumberOffset]
                              : static_cast<std::uint8_t>(place);
    header[kFileIdOffset] = line.id;
    std::copy(line.name.begin(), line.name.end(), header.begin() + kFileNameOffset);
    put_le16(header, kLoadAddressOffset, line.load_address);
    put_le16(header, kFileSizeOffset, file.size);
    header[kFileKindOffset] = line.kind;
    if (file.held) {
      const file_layout& stored = layout_.files[*file.held];
      // The writer copies the header and the data block's code behind it as one run of the source,
      // so both must match. New data of another length fails here, because the size field differs.
      if (std::equal(header.begin(), header.end(), bytes_.begin() + stored.header_offset) &&
          stored.data_block_code == kFileDataBlockCode) {
        file.stored_header_at = stored.header_offset;
      }
    }
    return file;
  }

  std::string where(std::uint32_t line) const {
    return "side " + hex_text(static_cast<std::uint32_t>(r_.side)).str() + ": " +
           shown(r_.manifest_path) + ", line " + std::to_string(line);
  }
  std::string of(const rebuilt_file& file) const {
    return file_text(std::span(file.header).subspan(kFileNameOffset, kFileNameLength), file.kind(),
                     file.load_address());
  }

  // Judged by the source's boot file code, where rebuilt() uses the new one. Raising the code from
  // 3 to 5 therefore makes a file with ID 5 newly loaded at boot, though its own line is
  // unchanged.
  before stored(std::uint32_t index) const {
    const file_layout& file = layout_.files[index];
    return {file.file_id <= layout_.boot_file_code, memory_of(file.kind), file.load_address,
            std::uint32_t{file.load_address} + file.stored_size, file.file_id};
  }
  after rebuilt(const rebuilt_file& file) const {
    return {file.id() <= r_.boot_file_code, memory_of(file.kind()), file.load_address(),
            std::uint32_t{file.load_address()} + file.size};
  }

  // New contents for a counted file in free space, which has no line: the
  // rebuilt side carries that space as it is.
  void warn_free_space() {
    if (!folder_.lengths) return;
    for (const auto& given : *folder_.lengths) {
      const std::uint32_t index = given.first;
      if (index < held_ || index >= layout_.files.size()) continue;
      // A line with this index makes it an added file whose contents do get written, so there is
      // nothing to warn of.
      if (std::any_of(r_.files.begin(), r_.files.end(),
                      [&](const rebuilt_file& file) { return file.index == index; })) {
        continue;
      }
      r_.warnings.push_back("side " + hex_text(static_cast<std::uint32_t>(r_.side)).str() +
                            ": the new contents of counted file " + index_text(index) +
                            ", which lies in free space, are not written: a side rebuilt from " +
                            shown(r_.manifest_path) + " keeps its free space as it is");
    }
  }

  void warn_count(std::size_t lines, std::size_t surplus, bool count_as_stored) {
    const std::string count = "count " + count_text(r_.file_count) + " (" +
                              shown(r_.manifest_path) + ", line " +
                              std::to_string(manifest_.count_line) + ")";
    const std::string side = "side " + hex_text(static_cast<std::uint32_t>(r_.side)).str() + ": ";
    if (r_.file_count < lines) {
      // The count is also the place of the first file left out: with a count of 4 and 6 lines,
      // files[4] is the fifth file. The branch's test keeps the place within the list.
      const rebuilt_file& first_unread = r_.files[r_.file_count];
      r_.warnings.push_back(side + count + " is below the " + counted(lines, "file", "files") +
                            " listed: the disk's own loader reads the first " +
                            count_text(r_.file_count) + " and never those from line " +
                            std::to_string(first_unread.line) + " on " + of(first_unread));
    } else if (!count_as_stored && r_.file_count - lines > surplus) {
      // Reached only when the count is at least the number of lines, so the subtraction cannot
      // wrap. With 5 lines and a surplus of 1, a count of 6 passes silently, while 7 is warned of
      // as 2 more.
      r_.warnings.push_back(side + count + " is above the " + counted(lines, "file", "files") +
                            " listed: the disk's own loader looks for " +
                            counted(r_.file_count - lines, "file", "files") +
                            " more, which are not there");
    }
  }

  void warn_load_ranges() {
    // A file whose range newly runs past the memory its kind loads into.
    for (const rebuilt_file& file : r_.files) {
      const after now = rebuilt(file);
      if (now.where == memory::none || now.first == now.end) continue;
      const std::uint32_t limit = memory_end(now.where);
      // The end is exclusive, so a file at D800 of size 800 ends at E000 and still fits; at size
      // 900 it ends at E100 and is warned of.
      if (now.end <= limit) continue;
      if (file.held) {
        const before then = stored(*file.held);
        // No warning for a held file that already ran past the end of the same memory, even if it
        // now runs further.
        if (then.where == now.where && then.end > limit) continue;
      }
      const std::string range = address_text(now.first) + "-" + address_text(now.end - 1);
      r_.warnings.push_back(
          where(file.line) + " " + of(file) + ": its load range " + range +
          (now.where == memory::cpu
               ? " now reaches e000-ffff, the BIOS's own range, which a load cannot write"
               : " now reaches past 3fff, the end of the PPU's memory"));
    }
    // Files loaded at boot, of one memory, whose ranges newly meet.
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < r_.files.size(); ++i) {
      const after a = rebuilt(r_.files[i]);
      if (!a.at_boot || a.where == memory::none) continue;
      // Looking only at earlier files visits each pair once and puts the later line first in the
      // warning.
      for (std::size_t j = 0; j < i; ++j) {
        const after b = rebuilt(r_.files[j]);
        if (!b.at_boot || b.where != a.where || !ranges_meet(a.first, a.end, b.first, b.end)) {
          continue;
        }
        // A pair is excused only if both files are held and already met at boot in one memory. A
        // pair with an added file is always new.
        if (r_.files[i].held && r_.files[j].held) {
          const before was_a = stored(*r_.files[i].held);
          const before was_b = stored(*r_.files[j].held);
          if (was_a.at_boot && was_b.at_boot && was_a.where == was_b.where &&
              ranges_meet(was_a.first, was_a.end, was_b.first, was_b.end)) {
            continue;
          }
        }
        // Counting goes on past the limit so that the closing warning can give the rest: 70 pairs
        // make 64 warnings and one naming 6 more.
        if (++pairs > kMostPairWarnings) continue;
        r_.warnings.push_back(
            where(r_.files[i].line) + " " + of(r_.files[i]) + ": its load range " +
            address_text(a.first) + "-" + address_text(a.end - 1) +
            " now reaches into that of line " + std::to_string(r_.files[j].line) + " " +
            of(r_.files[j]) + ", " + address_text(b.first) + "-" + address_text(b.end - 1) +
            "; both load at boot (IDs " + hex_text(r_.files[i].id()).str() + " and " +
            hex_text(r_.files[j].id()).str() + ", at or below the boot file code " +
            hex_text(r_.boot_file_code).str() + ")");
      }
    }
    if (pairs > kMostPairWarnings) {
      r_.warnings.push_back("side " + hex_text(static_cast<std::uint32_t>(r_.side)).str() +
                            ": and " +
                            counted(pairs - kMostPairWarnings, "more pair", "more pairs") +
                            " of files loaded at boot whose load ranges newly meet");
    }
  }

  void warn_boot_ids() {
    for (std::size_t i = 0; i < r_.files.size(); ++i) {
      const rebuilt_file& file = r_.files[i];
      if (file.id() > r_.boot_file_code) continue;
      for (std::size_t j = 0; j < i; ++j) {
        const rebuilt_file& other = r_.files[j];
        // An equal ID also puts the other file at or below the boot file code, so only one of the
        // two needs that test.
        if (other.id() != file.id()) continue;
        if (file.held && other.held) {
          const before was = stored(*file.held);
          const before was_other = stored(*other.held);
          if (was.at_boot && was_other.at_boot && was.id == file.id() &&
              was_other.id == other.id()) {
            // Goes on rather than stopping: a file whose clash with one held file is old may still
            // clash anew with another, such as an added one.
            continue;
          }
        }
        r_.warnings.push_back(where(file.line) + " " + of(file) + " has ID " +
                              hex_text(file.id()).str() + ", as line " +
                              std::to_string(other.line) + " " + of(other) +
                              " has: two files loaded at boot (at or below the boot file code " +
                              hex_text(r_.boot_file_code).str() + ") with one ID");
        // One warning per file is enough, naming the earliest line with a new clash.
        break;
      }
    }
  }

  // The licence file: loaded at boot into the PPU's memory at 2800, where
  // the BIOS checks it against its own copy.
  void warn_licence() {
    std::optional<std::uint32_t> licence;
    // The licence file is sought on the source side, by its stored ID, kind and address, and the
    // first match is taken. A side without one gets no warning here.
    for (std::uint32_t index = 0; index < held_ && !licence; ++index) {
      const before file = stored(index);
      if (file.at_boot && file.where == memory::ppu && file.first == kLicenceAddress) {
        licence = index;
      }
    }
    if (!licence) return;
    const std::string stops = ": the game then stops with a disk error";
    const std::string what = "the side's licence file, which the BIOS checks at boot, ";
    // An added file has no held index and so never equals licence, which is set by this point.
    const auto line = std::find_if(r_.files.begin(), r_.files.end(),
                                   [&](const rebuilt_file& file) { return file.held == licence; });
    if (line == r_.files.end()) {
      // With no rebuilt file to describe, the name, kind and address come from the source's own
      // header.
      const file_layout& file = layout_.files[*licence];
      r_.warnings.push_back("side " + hex_text(static_cast<std::uint32_t>(r_.side)).str() + ": " +
                            shown(r_.manifest_path) + " has no line for the side's licence file " +
                            index_text(*licence) + " " +
                            file_text(file_name_field(bytes_, file), file.kind, file.load_address) +
                            ", which the BIOS checks at boot" + stops);
      return;
    }
    const after now = rebuilt(*line);
    // A change of boot loading, memory or address is reported ahead of new contents, so the
    // licence file gives at most one warning.
    if (!now.at_boot || now.where != memory::ppu || now.first != kLicenceAddress) {
      r_.warnings.push_back(where(line->line) + " " + of(*line) + ": " + what +
                            "no longer loads at boot at 2800" + stops);
    } else if (!line->stored_data_at) {
      r_.warnings.push_back(where(line->line) + " " + of(*line) + ": " + what + "has new contents" +
                            stops);
    }
  }

  const side_layout& layout_;
  std::span<const std::uint8_t> bytes_;
  const side_manifest& manifest_;
  rebuild_data folder_;
  // The files ahead of the first one in free space. Every index below it is a held file, and
  // layout_.files is read through it as such.
  std::size_t held_ = 0;
  side_rebuild r_;
};

}  // namespace

side_rebuild plan_rebuild(std::int32_t side, const side_layout& layout,
                          std::span<const std::uint8_t> side_bytes, const side_manifest& manifest,
                          const std::string& manifest_path, rebuild_data folder) {
  return rebuild_planner(side, layout, side_bytes, manifest, manifest_path, folder).plan();
}

std::vector<side_room> image_rooms(byte_source& image, const image_geometry& geometry) {
  std::vector<side_room> rooms;
  for (std::int32_t number = 1; number <= geometry.side_count; ++number) {
    const walked_side walked = walk_side(image, side_start(number, geometry.header_in));
    // A side whose walk is incomplete is left out, so the list may be shorter than the side count;
    // each entry carries its own side number for that reason.
    if (!walked.layout.complete()) continue;
    // The largest of the three ends covers a side with no files, where the head alone is used, and
    // one with files carried behind the counted ones.
    const std::uint32_t used =
        std::max({kSideHeadLength, walked.layout.end_offset, walked.layout.carried_end});
    // Signed arithmetic lets a side that uses more than kSideLength come out negative instead of
    // wrapping to a huge room.
    rooms.push_back({number, std::int64_t{kSideLength} - used});
  }
  return rooms;
}

void take_rebuild(side_plan& plan, const side_rebuild& rebuilt,
                  const std::function<std::vector<side_room>()>& others) {
  // Taken before the early return, since a side that is not restructured can still have a licence
  // warning.
  plan.rebuild_warnings = rebuilt.warnings;
  if (!rebuilt.restructured) return;
  // The side's fit is the rebuild's; a refusal met before it stays.
  const bool refused_for_fit =
      plan.refusal && plan.overflow && plan.refusal->what() == std::string(plan.overflow->what());
  // Cleared only after refused_for_fit is settled, which needs the overflow's text to tell whether
  // the refusal was that same overflow.
  plan.overflow.reset();
  if (refused_for_fit) plan.refusal.reset();
  plan.content_length = rebuilt.content_length;
  plan.hardware = rebuilt.hardware;
  plan.hardware_warning = rebuilt.hardware_warning;
  // These were judged for the files at their places in the source; the rebuild's own warnings
  // cover the new arrangement.
  plan.load_warnings.clear();
  if (!rebuilt.fits()) {
    // The other sides are asked about only when this one does not fit, and an empty function
    // simply gives no rooms to name.
    const std::vector<side_room> rooms = others ? others() : std::vector<side_room>();
    plan.overflow = rebuild_overflow(rebuilt, rooms);
    // An earlier refusal on other grounds stays first; the overflow is still recorded beside it.
    if (!plan.refusal) plan.refusal = plan.overflow;
  }
}

void write_rebuilt_side(const side_rebuild& rebuilt, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> out) {
  // The position moves on with each piece and is not checked against the end, so out must have the
  // full side length. Pieces are read from source while out fills, so the two must not overlap.
  auto to = out.begin();
  for_each_rebuilt_piece(rebuilt, source, [&to](std::span<const std::uint8_t> piece) {
    to = std::copy(piece.begin(), piece.end(), to);
  });
}

}  // namespace fds
