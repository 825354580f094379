/*
 * Builds the wording for a file in messages; file_text joins the name and address around the
 * caller's kind word.
 */
#include "disk_format/file_words.h"

#include <string_view>

#include "common/hex.h"
#include "common/shown_text.h"

namespace fds {

std::string address_text(std::uint32_t address) {
  std::string text = hex_text(address).str();
  // The size test keeps the unsigned subtraction from wrapping on five or more digits.
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

std::string name_text(std::span<const std::uint8_t> name) {
  std::string text(name.begin(), name.end());
  // For a name of blanks only, npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return shown(text);
}

std::string kind_text(std::uint8_t kind) {
  if (kind == 0) return "PRG";
  if (kind == 1) return "CHR";
  if (kind == 2) return "VRAM";
  return "kind " + hex_text(kind).str();
}

std::string file_text(std::span<const std::uint8_t> name, const std::string& kind,
                      std::uint16_t address) {
  std::string text = "(";
  text += name_text(name);
  text += ", ";
  text += kind;
  text += " at ";
  text += address_text(address);
  text += ")";
  return text;
}

}  // namespace fds
