/*
 * Turns bytes into printable ASCII for messages: strings and single characters share one escape,
 * which appends to the caller's string.
 */
#include "common/shown_text.h"

#include <algorithm>

#include "common/hex.h"

namespace fds {
namespace {

void append_shown(std::string& out, char c) {
  // Unsigned, since a negative char would index before the digits; 0x1B gives digits 1 and 11.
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

void append_shown(std::string& out, std::string_view text) {
  const std::string_view part = text.substr(0, kLongestShown);
  // Most text is shown as it is, and goes in at once.
  const bool as_it_is = std::all_of(part.begin(), part.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E && c != '\\';
  });
  if (as_it_is) {
    out += part;
  } else {
    for (char c : part) append_shown(out, c);
  }
  // The cut counts bytes of the text, not of its escapes: 81 control bytes come out as 320
  // characters and the dots.
  if (part.size() < text.size()) out += "...";
}

std::string shown(std::string_view text) {
  std::string out;
  append_shown(out, text);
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
