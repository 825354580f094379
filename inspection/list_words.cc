#include "inspection/list_words.h"

#include <algorithm>
#include <charconv>

#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {
namespace {

using namespace std::string_view_literals;

void append_hex(std::string& text, std::uint64_t value) { text += hex_text(value).view(); }
void append_side(std::string& text, std::int32_t side) {
  append_hex(text, static_cast<std::uint32_t>(side));
}
void append_line_number(std::string& text, std::size_t line) {
  append_decimal(text, static_cast<std::int64_t>(line));
}
// "\"; 1\"", the line's text as the console shows text from a file.
void append_quoted(std::string& text, std::string_view line) {
  text += '"';
  append_shown(text, line);
  text += '"';
}
// "line 3 \";2\"": a section header's line.
void append_header(std::string& text, const entry_finding& found) {
  text += "line "sv;
  append_line_number(text, found.header_line);
  text += ' ';
  append_quoted(text, found.header_text);
}

void append_unused_reason(std::string& text, const entry_finding& found) {
  switch (found.why) {
    case unused_reason::repeats:  // worded with the entry, on the stack
      return;
    case unused_reason::beyond_count:
      text += "side "sv;
      append_side(text, found.side);
      text += " has "sv;
      text += count_text(found.count);
      text += " counted files"sv;
      if (found.count > 0) {
        text += " (indexes 0 to "sv;
        append_hex(text, found.count - 1);
        text += ')';
      }
      return;
    case unused_reason::second_section:
      text += "a second section for side "sv;
      append_side(text, found.named_side);
      text += " ("sv;
      append_header(text, found);
      text += "); only the first, line "sv;
      append_line_number(text, found.at_line);
      text += ", counts"sv;
      return;
    case unused_reason::side_without_files:
      text += "side "sv;
      append_side(text, found.named_side);
      text += " holds no files, so the expander never reads its section"sv;
      return;
    case unused_reason::behind_nine_header:
      text += "it stands behind ;9 ("sv;
      append_header(text, found);
      text +=
          "), which ends the search for sides 1 to 8 and heads the section of side 9; the "
          "image has no side 9"sv;
      return;
    case unused_reason::side_lacking:
      text += "its section ("sv;
      append_header(text, found);
      text += ") is for side "sv;
      append_side(text, found.named_side);
      text += ", which the image lacks (it has "sv;
      text += count_text(found.count);
      text += found.count == 1 ? " side)"sv : " sides)"sv;
      return;
    case unused_reason::no_first_header:
      text +=
          "it stands in no section: the list's first line must be a section header such as "
          ";1"sv;
      return;
    case unused_reason::ended_section:
      text += "it stands behind "sv;
      append_header(text, found);
      text += ", which starts with ';' and so ended the section of side "sv;
      append_side(text, found.named_side);
      return;
    case unused_reason::side_beyond_nine:
      text += "its section header, "sv;
      append_header(text, found);
      text += ", is read as the header of side "sv;
      append_side(text, found.named_side);
      text += ", which the image lacks"sv;
      return;
    case unused_reason::names_no_side:
      text += "its section header, "sv;
      append_header(text, found);
      text += ", names no side: the side's digit must follow ';' directly, as in ;1"sv;
      return;
    case unused_reason::behind_nine_stop:
      text += "it stands behind ;9 (line "sv;
      append_line_number(text, found.at_line);
      text += "), where the expander stops looking for the sections of sides 1 to 8"sv;
      return;
    case unused_reason::in_no_section:
      text += "it stands in no section"sv;
      return;
  }
}

}  // namespace

void append_entry_words(std::string& text, const entry_finding& found) {
  // A list naming each file twice has thousands of these: the words of
  // bounded length are put together on the stack and added at once.
  char said[192];  // the longest is under 170 bytes
  char* at = said;
  const auto put = [&at](std::string_view piece) {
    at = std::copy(piece.begin(), piece.end(), at);
  };
  const auto put_decimal = [&at](std::uint64_t value) {
    at = std::to_chars(at, at + 20, value).ptr;
  };
  const hex_text index(found.entry.index);
  put("line "sv);
  put_decimal(found.line);
  put(": "sv);
  if (found.side != 0) {
    put("side "sv);
    put(hex_text(static_cast<std::uint32_t>(found.side)).view());
    put(", "sv);
  }
  put("file "sv);
  put(index.view());
  put(", size "sv);
  put(hex_text(found.entry.size).view());
  put(" ("sv);
  put_decimal(found.entry.size);
  put(")"sv);
  switch (found.verdict) {
    case entry_verdict::used:
      put(": used"sv);
      if (found.entry.size == kNotListed) put("; 7fff keeps the stored size"sv);
      break;
    case entry_verdict::image_ends_first:
      put(": used, but the image ends before this file"sv);
      break;
    case entry_verdict::refused:
      put(": refused"sv);
      break;
    case entry_verdict::not_used:
      put(": not used: "sv);
      if (found.why == unused_reason::repeats) {
        put("it repeats file "sv);
        put(index.view());
        put(" of line "sv);
        put_decimal(found.at_line);
        put("; the first entry counts"sv);
        break;
      }
      text.append(said, static_cast<std::size_t>(at - said));
      append_unused_reason(text, found);
      return;
  }
  text.append(said, static_cast<std::size_t>(at - said));
}

std::string entry_words(const entry_finding& found) {
  std::string text;
  text.reserve(128);
  append_entry_words(text, found);
  return text;
}

std::string problem_words(const list_problem& found) {
  std::string text;
  switch (found.kind) {
    case list_fault::utf16:
      return "the list is UTF-16 text: the expander reads it byte by byte and finds no entry in "
             "it; save it as plain ASCII text";
    case list_fault::mark_without_section:
      return "the list starts with a UTF-8 byte-order mark and no ';' behind it: the expander "
             "reads the mark's second byte as the side digit of the first section";
    case list_fault::mark_passed_over:
      return "the list starts with a UTF-8 byte-order mark; the expander copes: its search for "
             "sections passes over it";
    case list_fault::nul_byte:
      text = "line ";
      append_line_number(text, found.line);
      text +=
          " holds a NUL byte: the list is not plain text; the expander reads the NUL as any "
          "other byte, and refuses it in a section it reads"sv;
      return text;
    case list_fault::not_ascii:
      text = "line ";
      append_line_number(text, found.line);
      text +=
          " holds bytes that are not ASCII; the expander copes wherever they stand outside the "
          "entries it reads"sv;
      return text;
    case list_fault::first_line_entry:
      text = "line 1 ";
      append_quoted(text, found.text);
      text +=
          " is read as a section header, not an entry: the list must start with a section "
          "header such as ;1"sv;
      return text;
    case list_fault::file_in_free_space:
      text = "line ";
      append_line_number(text, found.line);
      text += " names counted file "sv;
      append_hex(text, found.index);
      text += " of side "sv;
      append_side(text, found.side);
      text += ", which "sv;
      text += kLiesInFreeSpace;
      text += "; "sv;
      text += kKeptInFreeSpace;
      text += ": delete the line"sv;
      return text;
    case list_fault::names_no_file:
      return "the list names no file of this image";
    case list_fault::grows_no_file:
      return "the list grows no file";
    case list_fault::not_a_disk_side:
      return not_a_disk_side(found.side, found.text);
  }
  return text;
}

namespace {

// Calls `visit` for each warning of `found`, in order (the entries not
// used, then the problems), with what appends its words to a text.
template <typename Visit>
void each_warning(const check_findings& found, Visit visit) {
  for (const entry_finding& entry : found.entries) {
    if (entry.verdict != entry_verdict::not_used) continue;
    visit([&](std::string& text) { append_entry_words(text, entry); });
  }
  for (const list_problem& problem : found.problems) {
    visit([&](std::string& text) { text += problem_words(problem); });
  }
}

}  // namespace

std::vector<std::string> warning_words(const check_findings& found) {
  std::vector<std::string> words;
  words.reserve(found.unused + found.problems.size());
  each_warning(found, [&](const auto& append) {
    std::string& text = words.emplace_back();
    text.reserve(128);
    append(text);
  });
  return words;
}

void write_warnings(std::ostream& to, std::string_view line_start, const check_findings& found,
                    std::span<const std::string> more) {
  // A block at a time, some 130 bytes a line: a list of thousands of lines
  // never has its warnings all in memory at once.
  constexpr std::size_t kBlock = 64 * 1024;
  const std::size_t lines_count = found.unused + found.problems.size() + more.size();
  std::string lines;
  lines.reserve(std::min(lines_count * (line_start.size() + 128), kBlock) + 512);
  const auto line = [&](const auto& append) {
    lines += line_start;
    append(lines);
    lines += '\n';
    if (lines.size() < kBlock) return;
    to << lines;
    lines.clear();
  };
  each_warning(found, line);
  for (const std::string& text : more) line([&](std::string& into) { into += text; });
  to << lines;
}

std::string room_left_words(std::int64_t room, letter_case first) {
  std::string text = first == letter_case::capital ? "Room" : "room";
  text += " left in the side: "sv;
  append_hex_and_decimal(text, room);
  text += " bytes of "sv;
  append_hex_and_decimal(text, kSideLength);
  return text;
}

void append_room_block(std::string& text, std::int64_t room, const hardware_room& hardware,
                       std::span<const std::string> warnings) {
  text += room_left_words(room);
  text += "\n    "sv;
  text += kHardwareRoomHeading;
  text += '\n';
  for (const std::string& line : hardware_room_lines(hardware)) {
    text += "      "sv;
    text += line;
    text += '\n';
  }
  for (const std::string& warning : warnings) {
    text += "    warning: "sv;
    text += warning;
    text += '\n';
  }
}

}  // namespace fds
