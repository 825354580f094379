// The list's bytes looked at as text, before its lines: UTF-16, a byte-order
// mark, NUL bytes and bytes that are not ASCII (inspection/list_text.h).
#include "inspection/list_text.h"

#include <algorithm>
#include <initializer_list>

namespace fds::list_text {

void find_text_problems(std::span<const std::uint8_t> bytes_, const expansion_list& list_,
                        check_findings& found_) {
  // Without a NUL byte or one above 7e (a byte-order mark is one), there is
  // nothing to find.
  if (list_.plain_ascii()) return;
  const auto starts = [&bytes_](std::initializer_list<std::uint8_t> mark) {
    return bytes_.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes_.begin());
  };
  const auto line_of = [&](auto at) {
    return list_.line_number(static_cast<std::size_t>(at - bytes_.begin()));
  };
  const auto nul = std::find(bytes_.begin(), bytes_.end(), 0);
  const auto nuls = static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), 0));
  // Byte-order marks: UTF-16 little- and big-endian, UTF-8.
  const auto utf16 = starts({0xFF, 0xFE}) || starts({0xFE, 0xFF});
  const auto utf8 = starts({0xEF, 0xBB, 0xBF});
  if (utf16 || (nuls > 0 && nuls * 3 >= bytes_.size())) {
    found_.problems.push_back(problem_of(list_fault::utf16));
    return;
  }
  if (utf8) {
    const bool copes = bytes_.size() > 3 && bytes_[3] == ';';
    if (copes) {
      found_.notes.push_back(problem_of(list_fault::mark_passed_over));
    } else {
      found_.problems.push_back(problem_of(list_fault::mark_without_section));
    }
  }
  if (nul != bytes_.end())
    found_.problems.push_back(problem_of(list_fault::nul_byte, line_of(nul)));
  const auto after_mark = bytes_.begin() + (utf8 ? 3 : 0);
  const auto high = std::find_if(after_mark, bytes_.end(), [](std::uint8_t b) { return b > 0x7E; });
  if (high != bytes_.end())
    found_.notes.push_back(problem_of(list_fault::not_ascii, line_of(high)));
}

}  // namespace fds::list_text
