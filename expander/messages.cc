/*
 * Builds hexadecimal text from the lowest digit up.
 */
#include "expander/messages.h"

namespace expander {

std::string hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Runs once even for zero, giving "0".
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace expander
