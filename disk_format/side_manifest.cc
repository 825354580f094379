/*
 * Turns the file list of one disk side into text that can be edited by hand, and parses such text
 * back into fields. Writing emits a comment block, the boot and count lines and one line per file,
 * with values taken either from the walked layout or from an already parsed manifest. Reading is a
 * single pass: the text is cut into lines, a line into columns, and the first column together with
 * the column count picks the parser for the line. The first fault throws, so a caller gets a whole
 * manifest or none. Both directions share one table of kind words, which keeps a written kind
 * readable as the same number.
 */
#include "disk_format/side_manifest.h"

#include <map>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_folder.h"

namespace fds {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::size_t kFileColumns = 6;
constexpr std::size_t kLongestSize = 4;

// A word's position is the kind byte it stands for: PRG is 0, CHR 1, VRAM 2. manifest_kind and
// kind_field both index this table, so reordering it changes the meaning of manifests already
// written. The words have to be upper case for same_word to find them.
constexpr std::string_view kKindWords[] = {"PRG", "CHR", "VRAM"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A byte a name column writes as itself.
bool name_keeps(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `text` is raised to upper case, so `word` must be given in upper case already; a lower-case
// letter in it would never match.
bool same_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != word[i]) return false;
  }
  return true;
}

// True for an empty text as well; the callers here pass a column, which holds at least one
// character.
bool all_hex(std::string_view text) {
  for (const char c : text) {
    if (hex_digit_value(c) < 0) return false;
  }
  return true;
}

// Writes the highest digit first: 0x2A with 2 digits shifts by 4 and then by 0, giving "2A". Bits
// above the asked digits are dropped, and leading zeros are kept, which gives the fixed widths
// that hex_field insists on.
void put_hex(std::string& text, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text += kUpperHexDigits[(value >> shift) & 0xF];
  }
}

std::string digits_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " digit" : " digits");
}

constexpr std::size_t kMostFileLines = 0xFF;

// One column of a line: where it starts (from 0) and its text.
struct column {
  std::size_t at = 0;
  // A view into the manifest text, valid only as long as that text is.
  std::string_view text;
};

// The reading of one manifest, line by line.
class manifest_reader {
 public:
  // Keeps a view of the text and a reference to the path, so both must outlive the reader.
  manifest_reader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  side_manifest read() {
    // Tested before any line is read, because the mark would otherwise become the first column and
    // the refusal would blame that column instead of the encoding.
    if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF")) {
      throw error("Bad manifest " + shown(path_) +
                  ": it is UTF-16 text, which is read byte by byte as no line; save it as plain "
                  "text (ASCII or UTF-8)");
    }
    std::size_t position = text_.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    std::uint32_t number = 1;
    while (position < text_.size()) {
      std::size_t end = position;
      while (end < text_.size() && text_[end] != kCr && text_[end] != kLf) ++end;
      read_line(number, text_.substr(position, end - position));
      // The last line had no line end. A text that does end with one leaves through the loop
      // condition, so no empty extra line is read.
      if (end >= text_.size()) break;
      // CR LF is stepped over as one line end, or line numbers would run ahead of an editor's. In
      // "a\r\nb" the CR is at 1, so the next line starts at 1 + 2 = 3.
      position =
          end + (text_[end] == kCr && end + 1 < text_.size() && text_[end + 1] == kLf ? 2 : 1);
      ++number;
    }
    // Lines are numbered from 1, so 0 means that no such line was seen. This can only be judged
    // after the last line, as boot and count may stand anywhere; a text that lacks both is refused
    // for boot.
    if (manifest_.boot_line == 0) {
      throw error("Bad manifest " + shown(path_) +
                  ": it has no boot line (\"boot XX\", XX the boot file code in hexadecimal)");
    }
    if (manifest_.count_line == 0) {
      throw error("Bad manifest " + shown(path_) +
                  ": it has no count line (\"count XX\", XX the file count in hexadecimal)");
    }
    // A member is not moved on return by itself, so without std::move the file list would be
    // copied. The reader is spent afterwards: read() is for one call.
    return std::move(manifest_);
  }

 private:
  // Builds the message from number_ and line_, so read_line has to set them before anything can
  // refuse. Being noreturn, it lets callers go on as if the checked condition held, and lets
  // kind_field end without a return.
  [[noreturn]] void refuse(const std::string& fault) const {
    throw error("Bad line in manifest " + shown(path_) + ", line " + std::to_string(number_) +
                ": \"" + shown(line_) + "\" (" + fault + ")");
  }

  // Where the next column would start.
  static std::size_t behind(const std::vector<column>& columns) {
    // `columns` must not be empty. For "boot ;" this gives 4, which messages name as character 5.
    return columns.back().at + columns.back().text.size();
  }

  // Positions count bytes from 0 inside the reader and from 1 in messages, so a tab counts as one
  // and a two-byte UTF-8 letter as two.
  static std::string at(std::size_t position) {
    return "character " + std::to_string(position + 1);
  }

  void read_line(std::uint32_t number, std::string_view line) {
    number_ = number;
    line_ = line;
    // Without a ';' find gives npos, and substr then keeps the whole line. The cut comes before
    // the columns are split, so a name can hold a ';' only as \x3B.
    const std::string_view content = line.substr(0, line.find(';'));
    std::vector<column> columns;
    for (std::size_t i = 0; i < content.size();) {
      if (is_blank(content[i])) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < content.size() && !is_blank(content[i])) ++i;
      // `content` is the front part of the line, so `start` is also the column's position in the
      // full line that messages show.
      columns.push_back({start, content.substr(start, i - start)});
    }
    if (columns.empty()) return;
    const column& first = columns.front();
    if (same_word(first.text, "BOOT")) {
      read_word_line(columns, "boot", "the boot file code", manifest_.boot_line,
                     manifest_.boot_file_code);
    } else if (same_word(first.text, "COUNT")) {
      read_word_line(columns, "count", "the file count", manifest_.count_line,
                     manifest_.file_count);
    } else if (columns.size() == kFileColumns || all_hex(first.text)) {
      // Either sign of a file line is enough, which gives near misses an exact refusal: six
      // columns starting with 0G are refused for the G, and 05 with only five columns for the
      // missing one, instead of both as unknown words.
      read_file_line(columns);
    } else {
      refuse(at(first.at) + " starts \"" + shown(first.text) +
             "\", which is neither a file's index (two hexadecimal digits) nor boot or count");
    }
  }

  // `line` and `value` are the manifest's own fields for this word. `line` also serves as the mark
  // that the word was seen, being 0 until then.
  void read_word_line(const std::vector<column>& columns, const char* word, const char* what,
                      std::uint32_t& line, std::uint8_t& value) {
    const std::string form = std::string("a ") + word + " line is \"" + word + " XX\"";
    if (columns.size() < 2) {
      refuse("the line ends at " + at(behind(columns)) + " without " + what + ": " + form);
    }
    // Tested before the value is read, so "count 0 1" is refused for its third column and not for
    // a one-digit count.
    if (columns.size() > 2) refuse(at(columns[2].at) + " starts a third column: " + form);
    if (line != 0) {
      refuse(at(columns[0].at) + " starts a second " + word + " line; the first is line " +
             std::to_string(line) + ", and a manifest has one");
    }
    value = static_cast<std::uint8_t>(hex_field(columns[1], 2, what));
    line = number_;
  }

  // The column count is settled first, which makes the indexing below valid. The columns are then
  // read from left to right, so that of several bad columns the leftmost is reported.
  void read_file_line(const std::vector<column>& columns) {
    constexpr char kForm[] = "a file line has 6: index, file ID, name, kind, load address and size";
    if (columns.size() < kFileColumns) {
      refuse("the line ends at " + at(behind(columns)) + " after " +
             std::to_string(columns.size()) + (columns.size() == 1 ? " column: " : " columns: ") +
             kForm);
    }
    if (columns.size() > kFileColumns) {
      refuse(at(columns[kFileColumns].at) + " starts a 7th column: " + kForm);
    }
    manifest_file file;
    file.line = number_;
    file.index = static_cast<std::uint8_t>(hex_field(columns[0], 2, "the index"));
    // emplace leaves an existing entry alone and returns it, which supplies the earlier line's
    // number for the message. The key is the parsed number, so 0a and 0A are the same index.
    const auto [held, added] = lines_.emplace(file.index, number_);
    if (!added) {
      refuse("the index at " + at(columns[0].at) + ", " + std::string(columns[0].text) +
             ", is that of line " + std::to_string(held->second) +
             ": a file has one line, and its index names it");
    }
    file.id = static_cast<std::uint8_t>(hex_field(columns[1], 2, "the file ID"));
    file.name = name_field(columns[2]);
    file.kind = kind_field(columns[3]);
    file.load_address = static_cast<std::uint16_t>(hex_field(columns[4], 4, "the load address"));
    // Checked for form only; the value is not stored.
    size_field(columns[5]);
    // The file count is one byte: no side counts a 256th file.
    if (manifest_.files.size() == kMostFileLines) {
      // The repeated-index check alone would let 256 lines through, one for each index from 00 to
      // FF, so this limit is needed to stop at 255.
      refuse(
          "a 256th file line: a side counts at most ff (255) files, its file count being one "
          "byte");
    }
    manifest_.files.push_back(file);
  }

  // The hexadecimal digits of `field`, which must have `digits` of them.
  std::uint32_t hex_field(const column& field, std::size_t digits, const char* what) const {
    // Comes before the length check, so a wrong character is reported ahead of a wrong digit
    // count, and the loop below never adds a negative digit value.
    digits_of(field);
    if (field.text.size() != digits) {
      refuse(std::string(what) + " at " + at(field.at) + " has " + digits_text(field.text.size()) +
             ", not " + std::to_string(digits));
    }
    // "2800" builds up as 2, 28, 280, 2800 in hexadecimal. Callers ask for 2 or 4 digits, so their
    // casts to one or two bytes lose nothing.
    std::uint32_t value = 0;
    for (const char c : field.text)
      value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
    return value;
  }

  void digits_of(const column& field) const {
    for (std::size_t i = 0; i < field.text.size(); ++i) {
      if (hex_digit_value(field.text[i]) < 0) {
        refuse(at(field.at + i) + " is " + named_character(field.text[i]) +
               ", not a hexadecimal digit");
      }
    }
  }

  void size_field(const column& field) const {
    digits_of(field);
    if (field.text.size() > kLongestSize) {
      refuse("the size at " + at(field.at) + " has " + digits_text(field.text.size()) +
             ", more than " + std::to_string(kLongestSize));
    }
  }

  std::array<std::uint8_t, kFileNameLength> name_field(const column& field) const {
    // Starts as all zeros, which is what fills out a short name: "AB" gives 41 42 and six zero
    // bytes.
    std::array<std::uint8_t, kFileNameLength> name{};
    std::size_t length = 0;
    const std::string_view text = field.text;
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<std::uint8_t>(text[i]);
      std::uint8_t byte = c;
      if (c == '\\') {
        // A digit beyond the end of the column counts as -1, just like a bad one, so \x0 is
        // refused without reading past the view. The length test below precedes text[i + 1] for
        // the same reason, which matters for a lone backslash.
        const int high = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
        const int low = i + 3 < text.size() ? hex_digit_value(text[i + 3]) : -1;
        if (i + 1 >= text.size() || (text[i + 1] != 'x' && text[i + 1] != 'X') || high < 0 ||
            low < 0) {
          refuse(at(field.at + i) + " starts \"" + shown(text.substr(i, 4)) +
                 "\", not an escape \\xNN (\\x and two hexadecimal digits)");
        }
        // \x5C gives 5 * 16 + 12 = 92, the backslash, which can only be written this way because a
        // plain one starts an escape.
        byte = static_cast<std::uint8_t>(high * 16 + low);
        i += 4;
      } else if (c < 0x21 || c > 0x7E) {
        // Blanks and tabs do not get here, since they end a column; this catches the other control
        // bytes and those from 7F up.
        refuse(at(field.at + i) + " is " + named_character(text[i]) +
               ": a name writes such a byte as \\xNN");
      } else {
        ++i;
      }
      // Tested just before a byte is stored, so exactly 8 pass and the 9th is refused. An escape
      // counts as the one byte it gives, not as its four characters.
      if (length == kFileNameLength) {
        refuse("the name at " + at(field.at) + " gives more than " +
               std::to_string(kFileNameLength) + " bytes");
      }
      name[length++] = byte;
    }
    return name;
  }

  // Words are tried first, then exactly two digits, so PRG and 00 both give 0 while a single "1"
  // is refused.
  std::uint8_t kind_field(const column& field) const {
    for (std::uint8_t kind = 0; kind < std::size(kKindWords); ++kind) {
      if (same_word(field.text, kKindWords[kind])) return kind;
    }
    if (field.text.size() == 2 && all_hex(field.text)) {
      return static_cast<std::uint8_t>(hex_digit_value(field.text[0]) * 16 +
                                       hex_digit_value(field.text[1]));
    }
    refuse("the kind at " + at(field.at) + ", \"" + shown(field.text) +
           "\", is not PRG, CHR, VRAM or two hexadecimal digits");
  }

  std::string_view text_;
  const std::string& path_;
  side_manifest manifest_;
  std::map<std::uint8_t, std::uint32_t> lines_;  // the line of each index
  std::uint32_t number_ = 0;                     // of the line read
  std::string_view line_;
};

void put_file_line(std::string& text, std::uint8_t index, std::uint8_t id,
                   std::span<const std::uint8_t> name, std::uint8_t kind,
                   std::uint16_t load_address, std::uint16_t size) {
  put_hex(text, index, 2);
  text += ' ';
  put_hex(text, id, 2);
  text += ' ';
  text += manifest_name(name);
  text += ' ';
  const std::string kind_text = manifest_kind(kind);
  text += kind_text;
  // Fills the kind and its separating blank to 5 characters: two blanks behind CHR, one behind
  // VRAM, three behind A7. The subtraction is unsigned, so a kind word longer than 5 characters
  // would wrap it to a huge count.
  text.append(5 - kind_text.size(), ' ');
  put_hex(text, load_address, 4);
  text += ' ';
  put_hex(text, size, 4);
  text += '\n';
}

void put_head_lines(std::string& text, std::uint8_t boot_file_code, std::uint8_t file_count) {
  text += "boot ";
  put_hex(text, boot_file_code, 2);
  text += "\ncount ";
  put_hex(text, file_count, 2);
  text += '\n';
}

// Every line has to start with ';', or read_manifest would take it for a line of columns and
// refuse the writer's own output.
constexpr std::string_view kHowTo =
    "; Every number is hexadecimal. Each file line gives, in its columns:\n"
    ";   the index that names the file's .bin (00 for 00-NAME.bin), not its place\n"
    ";   the file ID, which the disk's loader looks for\n"
    ";   the name, its 8 bytes: a byte outside A-Z a-z 0-9 - _ . as \\xNN (a\n"
    ";     shorter name is filled out with \\x00)\n"
    ";   the kind: PRG, CHR, VRAM, or two hexadecimal digits for any other\n"
    ";   the load address\n"
    ";   the size as stored, for you to read: the .bin's length gives the size\n"
    "; The files are written in the order of their lines. To add a file, write a\n"
    "; line with an index the side does not hold, and put its data beside as\n"
    "; NN-NAME.bin: NN that index, NAME the name with every byte outside\n"
    "; A-Z a-z 0-9 - _ as _. To remove a file, delete its line and its .bin. To\n"
    "; move one, move its line. boot gives the boot file code (the files with an\n"
    "; ID at or below it load when the disk boots), count the file count as\n"
    "; stored.\n";

}  // namespace

// Blank, ';' and the backslash are not among the kept bytes and come out escaped. That keeps the
// name a single column and lets name_field restore the same bytes.
std::string manifest_name(std::span<const std::uint8_t> name) {
  std::string text;
  for (const std::uint8_t c : name) {
    if (name_keeps(c)) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      put_hex(text, c, 2);
    }
  }
  return text;
}

std::string manifest_kind(std::uint8_t kind) {
  if (kind < std::size(kKindWords)) return std::string(kKindWords[kind]);
  std::string text;
  put_hex(text, kind, 2);
  return text;
}

namespace {

// The manifest of the side, with `lines`' boot, count and file lines when
// given, else the side's own.
std::string write_side_manifest(std::int32_t side, const side_layout& layout,
                                std::span<const std::uint8_t> side_bytes,
                                const side_manifest* lines,
                                const std::map<std::uint8_t, std::uint16_t>* sizes) {
  std::string text = "; The files of side " + std::to_string(side) + ", in disk order.\n";
  text += kHowTo;
  // `held` becomes the number of files in front of the first one in free space. It splits the
  // list: files before it get lines, those from it on get comments.
  std::size_t held = 0;
  while (held < layout.files.size() && !layout.files[held].in_free_space()) ++held;
  // `sizes` is used without a null check in this branch, so it must be given whenever `lines` is.
  if (lines) {
    put_head_lines(text, lines->boot_file_code, lines->file_count);
    for (const manifest_file& file : lines->files) {
      // Looked up by index and not by place, because edited lines may stand in another order.
      const auto size = sizes->find(file.index);
      put_file_line(text, file.index, file.id, file.name, file.kind, file.load_address,
                    size == sizes->end() ? 0 : size->second);
    }
  } else {
    put_head_lines(text, layout.boot_file_code, static_cast<std::uint8_t>(layout.file_count));
    // For the side's own manifest a file's index is its place on the disk.
    for (std::size_t index = 0; index < held; ++index) {
      const file_layout& file = layout.files[index];
      put_file_line(text, static_cast<std::uint8_t>(index), file.file_id,
                    file_name_field(side_bytes, file), file.kind, file.load_address,
                    file.stored_size);
    }
  }
  // These notes and those on carried files come from the layout even when `lines` is given, since
  // neither kind of file has a line to edit.
  for (std::size_t index = held; index < layout.files.size(); ++index) {
    const file_layout& file = layout.files[index];
    text += "; File ";
    put_hex(text, static_cast<std::uint32_t>(index), 2);
    text +=
        " lies in free space (the count names more files than the side\n; holds): it has no line, "
        "and ";
    text += folder_file_name(static_cast<std::uint32_t>(index), file_name_field(side_bytes, file));
    text += " is kept as it is.\n";
  }
  for (std::size_t order = 0; order < layout.carried.size(); ++order) {
    text += "; ";
    text += folder_behind_name(static_cast<std::uint32_t>(order), layout.carried[order].name);
    text += ": a file behind the counted ones, carried as it\n; is; it has no line.\n";
  }
  return text;
}

}  // namespace

std::string write_manifest(std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes) {
  return write_side_manifest(side, layout, side_bytes, nullptr, nullptr);
}

std::string write_manifest(std::int32_t side, const side_layout& layout,
                           std::span<const std::uint8_t> side_bytes, const side_manifest& lines,
                           const std::map<std::uint8_t, std::uint16_t>& sizes) {
  return write_side_manifest(side, layout, side_bytes, &lines, &sizes);
}

std::string write_manifest_lines(const side_manifest& manifest) {
  std::string text;
  put_head_lines(text, manifest.boot_file_code, manifest.file_count);
  for (const manifest_file& file : manifest.files) {
    put_file_line(text, file.index, file.id, file.name, file.kind, file.load_address, 0);
  }
  return text;
}

// The result holds no views, so it may outlive `text` and `path`.
side_manifest read_manifest(std::string_view text, const std::string& path) {
  return manifest_reader(text, path).read();
}

}  // namespace fds
