/*
 * Escapes text byte by byte through one helper, so a whole line and a single character are written
 * alike.
 */
#include "common/shown_text.h"

#include "common/hex.h"

namespace fds {
namespace {

void append_shown(std::string& out, char c) {
  // Unsigned, so that byte E9 compares as above 7E and its upper half indexes the digits as 14,
  // not as a negative number.
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\\') {
    out += "\\\\";
  } else if (byte < 0x20 || byte > 0x7E) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  } else {
    out += c;
  }
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  // The cut counts bytes before escaping: 80 control bytes still show as 320 characters.
  const std::string_view part = text.substr(0, kLongestShown);
  for (char c : part) append_shown(out, c);
  if (part.size() < text.size()) out += "...";
  return out;
}

std::string named_character(char c) {
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  std::string out = "\"";
  append_shown(out, c);
  return out + "\"";
}

}  // namespace fds
