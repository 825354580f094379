#include "inspection/list_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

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
// "00" to "99", and "00" to "ff": a number's digits two at a time.
constexpr std::array<char, 200> kDecimalPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
constexpr std::array<char, 512> kHexPairs = [] {
  std::array<char, 512> pairs{};
  for (int i = 0; i < 256; ++i) {
    pairs[2 * i] = kHexDigits[i / 16];
    pairs[2 * i + 1] = kHexDigits[i % 16];
  }
  return pairs;
}();

// The words of an entry finding, put together in place: a list naming each
// file twice has thousands, so a line is written piece by piece behind the
// last, with no text or number object of its own.
class words_at {
 public:
  explicit words_at(char* at) : at_(at) {}
  char* end() const { return at_; }

  void put(std::string_view piece) {
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  void put(char c) { *at_++ = c; }
  // The numbers the words show are 32 bits: lines, indexes, sizes, counts.
  void put_decimal(std::uint32_t value) {
    int digits = 1;
    for (std::uint32_t bound = 10; digits < 10 && value >= bound; bound *= 10) ++digits;
    at_ += digits;
    char* at = at_;
    // Two digits a step.
    for (; value >= 100; value /= 100) {
      at -= 2;
      std::memcpy(at, &kDecimalPairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
      std::memcpy(at - 2, &kDecimalPairs[2 * value], 2);
    } else {
      at[-1] = static_cast<char>('0' + value);
    }
  }
  // As hex_text writes it: lowercase, at least one digit.
  void put_hex(std::uint32_t value) {
    at_ += (std::bit_width(value | 1) + 3) / 4;
    char* at = at_;
    for (; value >= 0x100; value >>= 8) {
      at -= 2;
      std::memcpy(at, &kHexPairs[2 * (value & 0xFF)], 2);
    }
    if (value >= 0x10) {
      std::memcpy(at - 2, &kHexPairs[2 * value], 2);
    } else {
      at[-1] = kHexDigits[value];
    }
  }
  // As count_text writes it: the digit alone below 10, "1a (26)" from 10 on.
  void put_count(std::uint32_t count) {
    put_hex(count);
    if (count < 10) return;
    put(" ("sv);
    put_decimal(count);
    put(')');
  }
  // "line 3 \";2\"": a section header's line.
  void put_header(const check_findings& all, const entry_finding& found) {
    const header_finding& header = all.headers[found.header];
    put("line "sv);
    put_decimal(header.line);
    put(' ');
    put(header.quoted);
  }

 private:
  char* at_;
};

// The most bytes an entry finding's words take: some 220 of its own, and the
// quoted text of a header it names, every byte of which shown as \xNN at
// most.
constexpr std::size_t kLongestEntryWords = 256 + 4 * kLongestShown + 8;

void put_unused_reason(words_at& out, const check_findings& all, const entry_finding& found) {
  switch (found.why) {
    case unused_reason::repeats:
      out.put("it repeats file "sv);
      out.put_hex(found.entry.index);
      out.put(" of line "sv);
      out.put_decimal(found.at_line);
      out.put("; the first entry counts"sv);
      return;
    case unused_reason::beyond_count:
      out.put("side "sv);
      out.put_hex(found.side);
      out.put(" has "sv);
      out.put_count(found.count);
      out.put(found.count == 1 ? " counted file"sv : " counted files"sv);
      if (found.count > 0) {
        out.put(" (indexes 0 to "sv);
        out.put_hex(found.count - 1);
        out.put(')');
      }
      return;
    case unused_reason::second_section:
      out.put("a second section for side "sv);
      out.put_hex(found.named_side);
      out.put(" ("sv);
      out.put_header(all, found);
      out.put("); only the first, line "sv);
      out.put_decimal(found.at_line);
      out.put(", counts"sv);
      return;
    case unused_reason::side_without_files:
      out.put("side "sv);
      out.put_hex(found.named_side);
      out.put(" holds no files, so the expander never reads its section"sv);
      return;
    case unused_reason::behind_nine_header:
      out.put("it stands behind ;9 ("sv);
      out.put_header(all, found);
      out.put(
          "), which ends the search for sides 1 to 8 and heads the section of side 9; the "
          "image has no side 9"sv);
      return;
    case unused_reason::side_lacking:
      out.put("its section ("sv);
      out.put_header(all, found);
      out.put(") is for side "sv);
      out.put_hex(found.named_side);
      out.put(", which the image lacks (it has "sv);
      out.put_count(found.count);
      out.put(found.count == 1 ? " side)"sv : " sides)"sv);
      return;
    case unused_reason::no_first_header:
      out.put(
          "it stands in no section: the list's first line must be a section header such as "
          ";1"sv);
      return;
    case unused_reason::ended_section:
      out.put("it stands behind "sv);
      out.put_header(all, found);
      out.put(", which starts with ';' and so ended the section of side "sv);
      out.put_hex(found.named_side);
      return;
    case unused_reason::side_beyond_nine:
      out.put("its section header, "sv);
      out.put_header(all, found);
      out.put(", is read as the header of side "sv);
      out.put_hex(found.named_side);
      out.put(", which the image lacks"sv);
      return;
    case unused_reason::names_no_side:
      out.put("its section header, "sv);
      out.put_header(all, found);
      out.put(", names no side: the side's digit must follow ';' directly, as in ;1"sv);
      return;
    case unused_reason::behind_nine_stop:
      out.put("it stands behind ;9 (line "sv);
      out.put_decimal(found.at_line);
      out.put("), where the expander stops looking for the sections of sides 1 to 8"sv);
      return;
    case unused_reason::in_no_section:
      out.put("it stands in no section"sv);
      return;
  }
}

// The words of `found` from `at` on, at most kLongestEntryWords bytes;
// where they end.
char* put_entry_words(char* at, const check_findings& all, const entry_finding& found) {
  words_at out(at);
  out.put("line "sv);
  out.put_decimal(found.line);
  out.put(": "sv);
  if (found.side != 0) {
    out.put("side "sv);
    out.put_hex(found.side);
    out.put(", "sv);
  }
  out.put("file "sv);
  out.put_hex(found.entry.index);
  out.put(", size "sv);
  out.put_hex(found.entry.size);
  out.put(" ("sv);
  out.put_decimal(found.entry.size);
  out.put(')');
  switch (found.verdict) {
    case entry_verdict::used:
      out.put(": used"sv);
      if (found.entry.size == kNotListed) out.put("; 7fff keeps the stored size"sv);
      break;
    case entry_verdict::image_ends_first:
      out.put(": used, but the image ends before this file"sv);
      break;
    case entry_verdict::refused:
      out.put(": refused"sv);
      break;
    case entry_verdict::not_used:
      out.put(": not used: "sv);
      put_unused_reason(out, all, found);
      break;
  }
  return out.end();
}

}  // namespace

void append_entry_words(std::string& text, const check_findings& all, const entry_finding& found) {
  char words[kLongestEntryWords];
  text.append(words, put_entry_words(words, all, found));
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

std::vector<std::string> warning_words(const check_findings& found) {
  std::vector<std::string> words;
  words.reserve(found.unused + found.problems.size());
  for (const entry_finding& entry : found.entries) {
    if (entry.verdict != entry_verdict::not_used) continue;
    std::string& text = words.emplace_back();
    text.reserve(128);
    append_entry_words(text, found, entry);
  }
  for (const list_problem& problem : found.problems) words.push_back(problem_words(problem));
  return words;
}

void write_warnings(std::ostream& to, std::string_view line_start, const check_findings& found,
                    std::span<const std::string> more) {
  // A block at a time: a list of thousands of lines has as many warnings,
  // never all in memory at once. An entry's line is put together in place in
  // the block; the few other lines, any length, are copied into it.
  constexpr std::size_t kBlock = 16 * 1024;
  const std::size_t longest_line = line_start.size() + kLongestEntryWords + 1;
  const std::size_t size = std::max(kBlock, 2 * longest_line);
  const std::unique_ptr<char[]> block(new char[size]);
  char* at = block.get();
  const auto flush = [&] {
    to.write(block.get(), at - block.get());
    at = block.get();
  };
  const auto room = [&](std::size_t bytes) {
    if (static_cast<std::size_t>(block.get() + size - at) < bytes) flush();
  };
  const auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  for (const entry_finding& entry : found.entries) {
    if (entry.verdict != entry_verdict::not_used) continue;
    room(longest_line);
    put(line_start);
    at = put_entry_words(at, found, entry);
    *at++ = '\n';
  }
  const auto line = [&](std::string_view text) {
    if (line_start.size() + text.size() + 1 > size) {
      flush();
      to << line_start << text << '\n';
      return;
    }
    room(line_start.size() + text.size() + 1);
    put(line_start);
    put(text);
    *at++ = '\n';
  };
  for (const list_problem& problem : found.problems) line(problem_words(problem));
  for (const std::string& text : more) line(text);
  flush();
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
