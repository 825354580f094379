#include "inspection/list_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/side_plan.h"
#include "expansion_list/expansion_list.h"
#include "expansion_list/section_map.h"

namespace fds {
namespace {

using namespace std::string_view_literals;

// What the list's bytes say of how it was saved: UTF-16, a byte-order mark,
// NUL bytes, bytes that are not ASCII.
void find_text_problems(std::span<const std::uint8_t> bytes_, const expansion_list& list_,
                        check_findings& found_) {
  const auto problem = [&found_](const std::string& text) { found_.problems.push_back(text); };
  const auto starts = [&bytes_](std::initializer_list<std::uint8_t> mark) {
    return bytes_.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes_.begin());
  };
  const auto nul = std::find(bytes_.begin(), bytes_.end(), 0);
  const auto nuls = static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), 0));
  // Byte-order marks: UTF-16 little- and big-endian, UTF-8.
  const auto utf16 = starts({0xFF, 0xFE}) || starts({0xFE, 0xFF});
  const auto utf8 = starts({0xEF, 0xBB, 0xBF});
  if (utf16 || (nuls > 0 && nuls * 3 >= bytes_.size())) {
    problem(
        "the list is UTF-16 text: the expander reads it byte by byte and finds no entry in "
        "it; save it as plain ASCII text");
    return;
  }
  if (utf8) {
    const bool copes = bytes_.size() > 3 && bytes_[3] == ';';
    if (copes) {
      found_.notes.push_back(
          "the list starts with a UTF-8 byte-order mark; the expander copes: its "
          "search for sections passes over it");
    } else {
      problem(
          "the list starts with a UTF-8 byte-order mark and no ';' behind it: the expander "
          "reads the mark's second byte as the side digit of the first section");
    }
  }
  if (nul != bytes_.end()) {
    problem("line " +
            std::to_string(list_.line_number(static_cast<std::size_t>(nul - bytes_.begin()))) +
            " holds a NUL byte: the list is not plain text; the expander reads the NUL as any "
            "other byte, and refuses it in a section it reads");
  }
  const auto after_mark = bytes_.begin() + (utf8 ? 3 : 0);
  const auto high = std::find_if(after_mark, bytes_.end(), [](std::uint8_t b) { return b > 0x7E; });
  if (high != bytes_.end()) {
    found_.notes.push_back(
        "line " +
        std::to_string(list_.line_number(static_cast<std::size_t>(high - bytes_.begin()))) +
        " holds bytes that are not ASCII; the expander copes wherever they stand outside the "
        "entries it reads");
  }
}

// The diagnosis of a list against an image, line by line and side by side.
class checker {
 public:
  checker(std::span<const planned_side> sides, const expansion_list& list, bool verdicts)
      : verdicts_(verdicts),
        sides_(sides),
        bytes_(list.bytes()),
        list_(list),
        map_(list_),
        headers_(map_.headers()),
        states_(sides.size()) {}

  check_findings find() {
    find_text_problems(bytes_, list_, found_);
    check_lines();
    check_sides();
    return std::move(found_);
  }

 private:
  // The line number of each file's first entry, 0 for none yet: a side
  // counts at most ff files, so the indexes below 100 are looked up in
  // place, any other in the map.
  struct side_state {
    std::array<std::size_t, 256> counted{};
    std::map<std::uint32_t, std::size_t> beyond;
    std::size_t named = 0;

    std::size_t first_line(std::uint32_t index) const {
      if (index < counted.size()) return counted[index];
      const auto seen = beyond.find(index);
      return seen == beyond.end() ? 0 : seen->second;
    }
    void name(std::uint32_t index, std::size_t line) {
      ++named;
      if (index < counted.size())
        counted[index] = line;
      else
        beyond.emplace(index, line);
    }
  };

  std::size_t line_index(std::size_t position) const { return map_.line_index(position); }
  std::size_t number(const list_line& line) const { return list_.line_number(line.start); }
  std::string quoted(const list_line& line) const {
    std::string text = "\"";  // built up piece by piece: GCC 12 misjudges "\"" + string
    text += shown(list_.text(line));
    text += "\"";
    return text;
  }

  // The side a header's digit names, or 0.
  static std::int32_t side_of(std::uint8_t digit) { return digit > '0' ? digit - '0' : 0; }
  const side_layout* layout_of(std::int32_t side) const {
    if (side < 1 || static_cast<std::size_t>(side) > sides_.size()) return nullptr;
    return &sides_[static_cast<std::size_t>(side) - 1].plan.layout;
  }
  // The expander reads a section only of a side it has that holds files.
  bool read_by_expander(const section_header& header) const {
    const side_layout* layout = layout_of(side_of(header.digit));
    return header.first && layout && layout->file_count > 0;
  }

  void problem(const std::string& text) { found_.problems.push_back(text); }

  // Why an entry-like line that no section the expander reads holds is not
  // used.
  std::string unread_reason(std::size_t index) const {
    const std::span<const std::uint32_t> owners = map_.owners(index);
    for (const std::size_t k : owners) {
      const section_header& header = headers_[k];
      const std::int32_t side = side_of(header.digit);
      const list_line at = list_.line(line_index(header.position));
      const std::string header_line = "line " + std::to_string(number(at)) + " " + quoted(at);
      if (!header.first && side >= 1) {
        const auto first = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) {
          return h.first && h.digit == header.digit;
        });
        return "a second section for side " + hex_text(static_cast<std::uint32_t>(side)).str() +
               " (" + header_line + "); only the first, line " +
               std::to_string(list_.line_number(first->position)) + ", counts";
      }
      if (const side_layout* layout = layout_of(side)) {
        if (layout->file_count == 0) {
          return "side " + hex_text(static_cast<std::uint32_t>(side)).str() +
                 " holds no files, so the expander never reads its section";
        }
        continue;
      }
      if (header.digit == '9') {
        return "it stands behind ;9 (" + header_line +
               "), which ends the search for sides 1 to 8 and heads the section of side 9; the "
               "image has no side 9";
      }
      if (header.digit > '0' && header.digit < '9') {
        return "its section (" + header_line + ") is for side " +
               hex_text(static_cast<std::uint32_t>(side)).str() +
               ", which the image lacks (it has " + count_text(sides_.size()) + " side" +
               (sides_.size() == 1 ? "" : "s") + ")";
      }
      if (header.position == 1 && !bytes_.empty() && bytes_[0] != ';') {
        return "it stands in no section: the list's first line must be a section header such as "
               ";1";
      }
      if (const std::optional<std::int32_t> ended = ended_side(at)) {
        return "it stands behind " + header_line +
               ", which starts with ';' and so ended the section of side " +
               hex_text(static_cast<std::uint32_t>(*ended)).str();
      }
      if (side > 9) {
        return "its section header, " + header_line + ", is read as the header of side " +
               hex_text(static_cast<std::uint32_t>(side)).str() + ", which the image lacks";
      }
      return "its section header, " + header_line +
             ", names no side: the side's digit must follow ';' directly, as in ;1";
    }
    // No section runs over it: the search for sections stopped before it.
    const auto nine = std::find_if(headers_.begin(), headers_.end(),
                                   [](const auto& h) { return h.digit == '9'; });
    if (nine != headers_.end()) {
      return "it stands behind ;9 (line " + std::to_string(list_.line_number(nine->position)) +
             "), where the expander stops looking for the sections of sides 1 to 8";
    }
    return "it stands in no section";
  }

  // The side whose section the header line `at` ended, if the line before it
  // was an entry of a section the expander reads.
  std::optional<std::int32_t> ended_side(const list_line& at) const {
    for (std::size_t i = line_index(at.start); i-- > 0;) {
      if (is_blank_line(list_.text(list_.line(i)))) continue;
      for (const std::size_t k : map_.owners(i)) {
        if (read_by_expander(headers_[k])) return side_of(headers_[k].digit);
      }
      // Or the line before it heads a section that is then empty.
      for (const section_header& header : headers_) {
        if (line_index(header.position) == i && read_by_expander(header)) {
          return side_of(header.digit);
        }
      }
      return std::nullopt;
    }
    return std::nullopt;
  }

  void check_lines() {
    if (bytes_.size() >= 2 && bytes_[0] != ';' && list_.line_count() > 0 &&
        read_entry(list_.text(list_.line(0))).entry) {
      problem("line 1 " + quoted(list_.line(0)) +
              " is read as a section header, not an entry: the list must start with a section "
              "header such as ;1");
    }
    for (std::size_t i = 0; i < list_.line_count(); ++i) {
      const list_line line = list_.line(i);
      const std::string_view text = list_.text(line);
      if (is_blank_line(text) || text.starts_with(';')) continue;
      const entry_reading reading = read_entry(text);
      // A section runs over every line up to one starting with ';', a line
      // that holds a ';' further on included.
      bool read = false;
      for (const std::size_t k : map_.owners(i)) {
        if (!read_by_expander(headers_[k])) continue;
        read = true;
        check_entry(line, i + 1, reading, side_of(headers_[k].digit));
      }
      // Line 1 heads a section whatever it holds; text the expander never
      // reads as an entry is a comment.
      if (read || i == 0 || !reading.entry) continue;
      not_used(i + 1, describe_entry(i + 1, *reading.entry, 0) + ": not used: " + unread_reason(i));
    }
  }

  // An entry the expander never uses: listed with the others, and counted.
  void not_used(std::size_t line_number, std::string text) {
    if (verdicts_) found_.entries.emplace(line_number, text);
    found_.unused.push_back(std::move(text));
  }
  // A used entry's verdict, put into words only when the verdicts are wanted.
  template <typename Text>
  void verdict(std::size_t line_number, Text text) {
    if (verdicts_) found_.entries.emplace(line_number, text());
  }

  // "line 4: side 1, file 3, size 800 (2048)"; no side for a line no section
  // the expander reads holds.
  static std::string describe_entry(std::size_t line_number, const list_entry& entry,
                                    std::int32_t side) {
    std::string text;
    text.reserve(96);
    describe_entry(text, line_number, entry, side);
    return text;
  }
  static void describe_entry(std::string& text, std::size_t line_number, const list_entry& entry,
                             std::int32_t side) {
    text += "line "sv;
    append_decimal(text, static_cast<std::int64_t>(line_number));
    text += ": "sv;
    if (side != 0) {
      text += "side "sv;
      text += hex_text(static_cast<std::uint32_t>(side)).view();
      text += ", "sv;
    }
    text += "file "sv;
    text += hex_text(entry.index).view();
    text += ", size "sv;
    append_hex_and_decimal(text, entry.size);
  }

  void check_entry(const list_line& line, std::size_t line_number, const entry_reading& reading,
                   std::int32_t side) {
    if (!reading.entry) {
      found_.refusals.push_back(list_.bad_entry(line, describe(reading.fault)).what());
      return;
    }
    const list_entry& entry = *reading.entry;
    const side_plan& plan = sides_[static_cast<std::size_t>(side) - 1].plan;
    const side_layout& layout = plan.layout;
    side_state& state = states_[static_cast<std::size_t>(side) - 1];
    const auto described = [&] { return describe_entry(line_number, entry, side); };
    if (const std::size_t first = state.first_line(entry.index)) {
      // A list naming each file twice has as many of these as entries: the
      // sentence is built in place.
      std::string text;
      text.reserve(128);
      describe_entry(text, line_number, entry, side);
      text += ": not used: it repeats file "sv;
      text += hex_text(entry.index).view();
      text += " of line "sv;
      append_decimal(text, static_cast<std::int64_t>(first));
      text += "; the first entry counts"sv;
      not_used(line_number, std::move(text));
      return;
    }
    state.name(entry.index, line_number);
    if (entry.index >= layout.file_count) {
      not_used(line_number,
               described() + ": not used: side " +
                   hex_text(static_cast<std::uint32_t>(side)).str() + " has " +
                   count_text(layout.file_count) + " counted files" +
                   (layout.file_count > 0
                        ? " (indexes 0 to " + hex_text(layout.file_count - 1).str() + ")"
                        : std::string()));
      return;
    }
    if (entry.index >= layout.files.size()) {
      verdict(line_number,
              [&] { return described() + ": used, but the image ends before this file"; });
      return;
    }
    const file_layout& file = layout.files[entry.index];
    const planned_file& planned = plan.files[entry.index];
    if (planned.refusal) {
      verdict(line_number, [&] { return described() + ": refused"; });
      found_.refusals.push_back(planned.refusal->what());
    } else {
      if (planned.verdict == file_verdict::grows) ++found_.growing;
      verdict(line_number, [&] {
        std::string text = described();
        text += ": used"sv;
        if (entry.size == kNotListed) text += "; 7fff keeps the stored size"sv;
        return text;
      });
    }
    if (file.in_free_space()) {
      problem("line " + std::to_string(line_number) + " names counted file " +
              hex_text(entry.index).str() + " of side " +
              hex_text(static_cast<std::uint32_t>(side)).str() + ", which " + kLiesInFreeSpace +
              "; " + kKeptInFreeSpace + ": delete the line");
    }
  }

  void check_sides() {
    std::size_t named = 0;
    for (const side_state& state : states_) named += state.named;
    if (named == 0)
      problem("the list names no file of this image");
    else if (found_.growing == 0)
      problem("the list grows no file");
    for (const planned_side& side : sides_) {
      const side_plan& plan = side.plan;
      side_summary& summary = found_.sides.emplace_back();
      summary.number = plan.side;
      if (!side.not_a_disk_side.empty()) {
        problem(not_a_disk_side(plan.side, side.not_a_disk_side));
        summary.state = side_state_after::not_a_disk_side;
        continue;
      }
      if (plan.past_end) {
        found_.refusals.push_back(plan.past_end->what());
        summary.state = side_state_after::ends_inside_its_files;
        continue;
      }
      for (const planned_file& file : plan.files) {
        if (file.verdict == file_verdict::grows) summary.grown.push_back(file);
      }
      summary.room_left = plan.room_left();
      summary.hardware = plan.hardware;
      summary.warnings = plan_warnings(side);
      if (plan.overflow) found_.refusals.push_back(plan.overflow->what());
    }
  }

  bool verdicts_;  // each entry's verdict, or only what is wrong
  std::span<const planned_side> sides_;
  std::span<const std::uint8_t> bytes_;
  const expansion_list& list_;
  section_map map_;
  const std::vector<section_header>& headers_;
  std::vector<side_state> states_;  // per side
  check_findings found_;
};

}  // namespace

std::size_t check_findings::warning_count() const {
  std::size_t count = 0;
  for (const side_summary& side : sides) count += side.warnings.size();
  return count;
}

std::vector<std::string> plan_warnings(const planned_side& side) {
  std::vector<std::string> warnings;
  if (!side.not_a_disk_side.empty() || side.plan.layout.missing) return warnings;
  if (side.plan.hardware_warning) warnings.push_back(*side.plan.hardware_warning);
  for (const load_warning& load : side.plan.load_warnings) warnings.push_back(load.text);
  return warnings;
}

check_findings find_list_problems(std::span<const planned_side> sides, const expansion_list& list,
                                  bool verdicts) {
  return checker(sides, list, verdicts).find();
}

namespace {

planned_side planned_by_list(std::int32_t side, side_layout layout, std::string not_a_disk_side,
                             const expansion_list& list, const image_geometry& geometry) {
  size_sources sources;
  sources.list = [&list]() -> const expansion_list& { return list; };
  return {plan_side(side, std::move(layout), sources, side_start(side, geometry.header_in),
                    geometry.length),
          std::move(not_a_disk_side)};
}

}  // namespace

std::vector<planned_side> planned_by_list(std::span<const planned_side> sides,
                                          const expansion_list& list,
                                          const image_geometry& geometry) {
  std::vector<planned_side> planned;
  planned.reserve(sides.size());
  for (const planned_side& side : sides) {
    planned.push_back(
        planned_by_list(side.plan.side, side.plan.layout, side.not_a_disk_side, list, geometry));
  }
  return planned;
}

check_findings find_list_problems(const image_report& image, std::span<const std::uint8_t> list,
                                  const std::string& list_name) {
  const expansion_list read(list_name, std::vector<std::uint8_t>(list.begin(), list.end()));
  std::vector<planned_side> sides;
  sides.reserve(image.sides.size());
  for (const side_report& side : image.sides) {
    sides.push_back(
        planned_by_list(side.number, side.layout, side.not_a_disk_side, read, image.geometry));
  }
  return find_list_problems(sides, read);
}

bool needs_full_check(std::span<const planned_side> sides, const expansion_list& list) {
  std::size_t found = 0;
  bool grows = false;
  for (const planned_side& side : sides) {
    if (!side.not_a_disk_side.empty()) return true;
    const side_plan& plan = side.plan;
    found += plan.found.size();
    for (const list_entry& entry : plan.found) {
      if (entry.index < plan.layout.files.size() &&
          plan.layout.files[entry.index].in_free_space()) {
        return true;
      }
    }
    for (const planned_file& file : plan.files)
      grows = grows || file.verdict == file_verdict::grows;
  }
  return !list.plainly_laid_out() || list.entry_lines() != found || !grows;
}

bool repeated_entries_alone(std::span<const planned_side> sides, const expansion_list& list,
                            std::string_view line_start, std::string& lines) {
  if (!list.plainly_laid_out()) return false;
  bool grows = false;
  for (const planned_side& side : sides) {
    if (!side.not_a_disk_side.empty()) return false;
    const side_plan& plan = side.plan;
    for (const list_entry& entry : plan.found) {
      if (entry.index < plan.layout.files.size() &&
          plan.layout.files[entry.index].in_free_space()) {
        return false;
      }
    }
    for (const planned_file& file : plan.files)
      grows = grows || file.verdict == file_verdict::grows;
  }
  if (!grows) return false;
  // The list starts with ';' and every ';' starts a line: the stops of the
  // section search are the header lines' digits, each section runs over the
  // lines up to the next header, and each entry line lies in one section.
  const std::size_t kept = lines.size();
  const auto fail = [&lines, kept] {
    lines.resize(kept);
    return false;
  };
  std::array<bool, 10> headed{};
  std::int32_t side = 0;     // whose section the lines are in, once read
  bool behind_nine = false;  // past the section of ";9"
  std::array<std::size_t, 256> first_line{};
  for (std::size_t i = 0; i < list.line_count(); ++i) {
    const std::string_view text = list.text(list.line(i));
    if (text.starts_with(';')) {
      const char digit = text.size() > 1 ? text[1] : '\0';
      if (behind_nine || digit < '1' || digit > '9') return fail();
      const auto d = static_cast<std::size_t>(digit - '0');
      if (headed[d]) return fail();
      headed[d] = true;
      behind_nine = digit == '9';
      side = static_cast<std::int32_t>(d);
      // A side the image lacks, or one without files, is never read.
      if (d > sides.size() || sides[d - 1].plan.layout.file_count == 0) side = 0;
      first_line.fill(0);
      continue;
    }
    if (is_blank_line(text)) continue;
    const entry_reading reading = read_entry(text);
    // Outside the sections read, a line that is no entry is a comment; inside
    // them, the expander would have refused it.
    if (side == 0 && !reading.entry) continue;
    if (side == 0 || !reading.entry) return fail();
    const list_entry& entry = *reading.entry;
    if (entry.index >= first_line.size() ||
        entry.index >= sides[static_cast<std::size_t>(side) - 1].plan.layout.file_count) {
      return fail();
    }
    const std::size_t number = i + 1;
    if (first_line[entry.index] == 0) {
      first_line[entry.index] = number;
      continue;
    }
    // Thousands of these in a list that names each file twice: each put
    // together on the stack, then added to the others.
    char said[256];  // the longest is some 170 bytes
    char* at = said;
    const auto put = [&at](std::string_view piece) {
      at = std::copy(piece.begin(), piece.end(), at);
    };
    const auto put_decimal = [&at](std::uint64_t value) {
      at = std::to_chars(at, at + 20, value).ptr;
    };
    put("line "sv);
    put_decimal(number);
    put(": side "sv);
    put(hex_text(static_cast<std::uint32_t>(side)).view());
    put(", file "sv);
    const hex_text index(entry.index);
    put(index.view());
    put(", size "sv);
    put(hex_text(entry.size).view());
    put(" ("sv);
    put_decimal(entry.size);
    put("): not used: it repeats file "sv);
    put(index.view());
    put(" of line "sv);
    put_decimal(first_line[entry.index]);
    put("; the first entry counts\n"sv);
    if (lines.size() == kept) {
      // Room for a sentence like it for every line left, up to a bound: the
      // pages are touched only as the text fills them, and it never moves.
      constexpr std::size_t kMostReserved = std::size_t{8} << 20;
      const std::size_t each = line_start.size() + static_cast<std::size_t>(at - said) + 8;
      lines.reserve(kept + std::min((list.line_count() - i) * each, kMostReserved));
    }
    lines += line_start;
    lines.append(said, static_cast<std::size_t>(at - said));
  }
  return true;
}

}  // namespace fds
