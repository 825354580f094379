// Text from a file, shown in a message safely: it can neither move the cursor,
// change colours nor end the message early, and a long line stays short.
#ifndef COMMON_SHOWN_TEXT_H_
#define COMMON_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace fds {

// The longest part of a line a message shows.
inline constexpr std::size_t kLongestShown = 80;

// `text` with every byte below 20 hex or above 7E written as \xNN (a
// backslash as \\), cut after kLongestShown bytes with "..." behind it.
std::string shown(std::string_view text);
// The same, appended to `out`.
void append_shown(std::string& out, std::string_view text);

// One character as a message names it: "a blank", "a tab", "G" in quotes, or
// its \xNN escape in quotes.
std::string named_character(char c);

}  // namespace fds

#endif  // COMMON_SHOWN_TEXT_H_
