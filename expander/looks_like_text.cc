/*
 * Judges a file's first bytes in one of two ways: as 16-bit units behind a byte order mark,
 * otherwise byte by byte.
 */
#include "expander/looks_like_text.h"

#include <algorithm>

namespace fds {

bool looks_like_text(std::span<const std::uint8_t> front) {
  const auto is_text_byte = [](std::uint8_t c) {
    return c >= 0x20 ? c != 0x7F : c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  const auto is_ascii = [](std::uint8_t c) { return c < 0x80; };
  if (front.size() >= 2 &&
      ((front[0] == 0xFF && front[1] == 0xFE) || (front[0] == 0xFE && front[1] == 0xFF))) {
    // After FF FE the high byte comes second: in 41 00, front[at + 1] is 0, so 41 is tested. Units
    // with a nonzero high byte pass untested, and an odd last byte is ignored.
    const std::size_t high = front[0] == 0xFF ? 1 : 0;  // the zero byte of a plain character
    for (std::size_t at = 2; at + 1 < front.size(); at += 2) {
      if (front[at + high] == 0 && !is_text_byte(front[at + 1 - high])) return false;
    }
    return true;
  }
  // Bytes from 80 hex up pass is_text_byte, so the ASCII share limits them: two of four is enough,
  // one of four is not.
  return !front.empty() && std::all_of(front.begin(), front.end(), is_text_byte) &&
         2 * static_cast<std::size_t>(std::count_if(front.begin(), front.end(), is_ascii)) >=
             front.size();
}

}  // namespace fds
