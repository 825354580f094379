#include "inspection/list_words.h"

#include <algorithm>
#include <array>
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

// Words put together in place, in room made for them beforehand: a list
// that names each file twice has thousands of entries to word, and each is
// put together without a string or a number object of its own.
class words_at {
 public:
  explicit words_at(char* at) : at_(at) {}
  char* end() const { return at_; }

  void put(std::string_view piece) {
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  void put(char c) { *at_++ = c; }
  // The first `length` of the `N` bytes at `text`: all N are copied at
  // once, so there must be room for them.
  template <std::size_t N>
  void put_first(const std::array<char, N>& text, std::size_t length) {
    std::memcpy(at_, text.data(), N);
    at_ += length;
  }
  // As hex_text writes it.
  void hex(std::uint32_t value) {
    if (value < 16) {  // a side, mostly
      *at_++ = kHexDigits[value];
      return;
    }
    at_ = std::to_chars(at_, at_ + 8, value, 16).ptr;
  }
  void side(std::int32_t side) { hex(static_cast<std::uint32_t>(side)); }
  void decimal(std::uint32_t value) { at_ = std::to_chars(at_, at_ + 10, value).ptr; }
  // As count_text writes it: "7", "1a (26)".
  void count(std::uint32_t value) {
    hex(value);
    if (value < 10) return;
    put(" ("sv);
    decimal(value);
    put(')');
  }

 private:
  char* at_;
};

// The most an entry's words take besides its header's: some 210 bytes with
// the longest numbers, and room to spare.
constexpr std::size_t kMostEntryWords = 320;

// Whether the words of `found` name its section header.
bool names_header(const entry_finding& found) {
  if (found.verdict != entry_verdict::not_used) return false;
  switch (found.why) {
    case unused_reason::second_section:
    case unused_reason::behind_nine_header:
    case unused_reason::side_lacking:
    case unused_reason::ended_section:
    case unused_reason::side_beyond_nine:
    case unused_reason::names_no_side:
      return true;
    default:
      return false;
  }
}

// The words of a number kept for the next entry: a list's entries mostly
// give their files the same few sizes, and an entry names its index twice.
struct worded_number {
  std::uint32_t value = 0;
  std::size_t length = 0;  // 0: none yet
  std::array<char, 24> text{};
};

// Why `found` is not used, `header` the words of the header it names and
// `index` those of its index.
void put_unused_reason(words_at& out, const entry_finding& found, std::string_view header,
                       const worded_number& index) {
  switch (found.why) {
    case unused_reason::repeats:
      out.put("it repeats file "sv);
      out.put_first(index.text, index.length);
      out.put(" of line "sv);
      out.decimal(found.at_line);
      out.put("; the first entry counts"sv);
      return;
    case unused_reason::beyond_count:
      out.put("side "sv);
      out.side(found.side);
      out.put(" has "sv);
      out.count(found.count);
      out.put(found.count == 1 ? " counted file"sv : " counted files"sv);
      if (found.count > 0) {
        out.put(" (indexes 0 to "sv);
        out.hex(found.count - 1);
        out.put(')');
      }
      return;
    case unused_reason::second_section:
      out.put("a second section for side "sv);
      out.side(found.named_side);
      out.put(" ("sv);
      out.put(header);
      out.put("); only the first, line "sv);
      out.decimal(found.at_line);
      out.put(", counts"sv);
      return;
    case unused_reason::side_without_files:
      out.put("side "sv);
      out.side(found.named_side);
      out.put(" holds no files, so the expander never reads its section"sv);
      return;
    case unused_reason::behind_nine_header:
      out.put("it stands behind ;9 ("sv);
      out.put(header);
      out.put(
          "), which ends the search for sides 1 to 8 and heads the section of side 9; the "
          "image has no side 9"sv);
      return;
    case unused_reason::side_lacking:
      out.put("its section ("sv);
      out.put(header);
      out.put(") is for side "sv);
      out.side(found.named_side);
      out.put(", which the image lacks (it has "sv);
      out.count(found.count);
      out.put(found.count == 1 ? " side)"sv : " sides)"sv);
      return;
    case unused_reason::no_first_header:
      out.put(
          "it stands in no section: the list's first line must be a section header such as "
          ";1"sv);
      return;
    case unused_reason::ended_section:
      out.put("it stands behind "sv);
      out.put(header);
      out.put(", which starts with ';' and so ended the section of side "sv);
      out.side(found.named_side);
      return;
    case unused_reason::side_beyond_nine:
      out.put("its section header, "sv);
      out.put(header);
      out.put(", is read as the header of side "sv);
      out.side(found.named_side);
      out.put(", which the image lacks"sv);
      return;
    case unused_reason::names_no_side:
      out.put("its section header, "sv);
      out.put(header);
      out.put(", names no side: the side's digit must follow ';' directly, as in ;1"sv);
      return;
    case unused_reason::behind_nine_stop:
      out.put("it stands behind ;9 (line "sv);
      out.decimal(found.at_line);
      out.put("), where the expander stops looking for the sections of sides 1 to 8"sv);
      return;
    case unused_reason::in_no_section:
      out.put("it stands in no section"sv);
      return;
  }
}

// The words of `found` at `at`, which has room for kMostEntryWords bytes and
// its header's words, `header`; returns where they end. `size` holds the
// words of the size of the entry worded before, if any.
char* put_entry_words(char* at, const entry_finding& found, std::string_view header,
                      worded_number& size) {
  words_at out(at);
  out.put("line "sv);
  out.decimal(found.line);
  out.put(": "sv);
  if (found.side != 0) {
    out.put("side "sv);
    out.side(found.side);
    out.put(", "sv);
  }
  out.put("file "sv);
  worded_number index;
  index.value = found.entry.index;
  {
    words_at digits(index.text.data());
    digits.hex(found.entry.index);
    index.length = static_cast<std::size_t>(digits.end() - index.text.data());
  }
  out.put_first(index.text, index.length);
  out.put(", size "sv);
  if (size.length == 0 || size.value != found.entry.size) {
    words_at words(size.text.data());
    words.hex(found.entry.size);
    words.put(" ("sv);
    words.decimal(found.entry.size);
    words.put(')');
    size.value = found.entry.size;
    size.length = static_cast<std::size_t>(words.end() - size.text.data());
  }
  out.put_first(size.text, size.length);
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
      put_unused_reason(out, found, header, index);
      break;
  }
  return out.end();
}

// The words of the header `found` names, of `headers`, or none.
std::string_view header_of(const entry_finding& found, std::span<const std::string> headers) {
  return names_header(found) && found.header < headers.size() ? headers[found.header]
                                                              : std::string_view();
}

}  // namespace

std::vector<std::string> header_words(const check_findings& found) {
  std::vector<std::string> words;
  words.reserve(found.headers.size());
  for (const named_header& header : found.headers) {
    std::string& text = words.emplace_back("line "sv);
    append_line_number(text, header.line);
    text += ' ';
    append_quoted(text, header.text);
  }
  return words;
}

void append_entry_words(std::string& text, const entry_finding& found,
                        std::span<const std::string> headers) {
  const std::string_view header = header_of(found, headers);
  const std::size_t start = text.size();
  text.resize(start + kMostEntryWords + header.size());
  worded_number size;
  const char* end = put_entry_words(text.data() + start, found, header, size);
  text.resize(static_cast<std::size_t>(end - text.data()));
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
  const std::vector<std::string> headers = header_words(found);
  for (const entry_finding& entry : found.entries) {
    if (entry.verdict != entry_verdict::not_used) continue;
    std::string& text = words.emplace_back();
    text.reserve(128);
    append_entry_words(text, entry, headers);
  }
  for (const list_problem& problem : found.problems) words.push_back(problem_words(problem));
  return words;
}

namespace {

// Lines written to a stream a block at a time, each put together in the
// block: a list of thousands of lines never has its warnings all in memory
// at once, and standard error, unbuffered, takes few writes.
class block_writer {
 public:
  explicit block_writer(std::ostream& to) : to_(to), block_(new char[kBlock]) {}
  block_writer(const block_writer&) = delete;
  block_writer& operator=(const block_writer&) = delete;

  // Where `most` bytes more can go, the block written out first if they do
  // not fit; null where they never fit in it.
  char* room(std::size_t most) {
    if (kBlock - used_ < most) flush();
    return kBlock - used_ < most ? nullptr : block_.get() + used_;
  }
  // The bytes put at room() up to `end` are taken.
  void taken(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
  void write(std::string_view text) {
    if (char* at = room(text.size())) {
      std::memcpy(at, text.data(), text.size());
      used_ += text.size();
    } else {
      to_ << text;
    }
  }
  void flush() {
    if (used_ > 0) to_.write(block_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 16 * 1024;
  std::ostream& to_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

}  // namespace

void write_warnings(std::ostream& to, std::string_view line_start, const check_findings& found,
                    std::span<const std::string> more) {
  block_writer out(to);
  const std::vector<std::string> headers = header_words(found);
  // The start of every line, copied at once when it is short.
  std::array<char, 32> start{};
  const bool short_start = line_start.size() <= start.size();
  if (short_start) std::copy(line_start.begin(), line_start.end(), start.begin());
  worded_number size;
  for (const entry_finding& entry : found.entries) {
    if (entry.verdict != entry_verdict::not_used) continue;
    const std::string_view header = header_of(entry, headers);
    char* at = out.room(start.size() + line_start.size() + kMostEntryWords + header.size() + 1);
    if (!at) {
      // Never for the expander's own start of a line: worded apart.
      std::string text(line_start);
      append_entry_words(text, entry, headers);
      text += '\n';
      out.write(text);
      continue;
    }
    if (short_start) {
      words_at(at).put_first(start, line_start.size());
    } else {
      std::memcpy(at, line_start.data(), line_start.size());
    }
    at = put_entry_words(at + line_start.size(), entry, header, size);
    *at++ = '\n';
    out.taken(at);
  }
  const auto line = [&](std::string_view text) {
    out.write(line_start);
    out.write(text);
    out.write("\n"sv);
  };
  for (const list_problem& problem : found.problems) line(problem_words(problem));
  for (const std::string& text : more) line(text);
  out.flush();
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
