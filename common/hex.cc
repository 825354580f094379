#include "common/hex.h"

namespace fds {

hex_text::hex_text(std::uint64_t value) : start_(sizeof digits_) {
  static constexpr char kDigits[] = "0123456789abcdef";
  do {
    digits_[--start_] = kDigits[value % 16];
    value /= 16;
  } while (value != 0);
}

}  // namespace fds
