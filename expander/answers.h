// The dialogue's answers, read from standard input a word at a time.
#ifndef EXPANDER_ANSWERS_H_
#define EXPANDER_ANSWERS_H_

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace fds {

// The longest answer taken: the longest path the system accepts.
inline constexpr std::size_t kLongestAnswer = 4096;

// Reads one word: white space is skipped, and the word runs up to the next
// white space or the end of the input. False when the input ends before a
// word; only a true end does that: a read error, or a word longer than
// kLongestAnswer, is refused.
bool read_word(std::istream& in, std::string& word);

// Prints the prompt and reads one word into `reply`, which keeps its value
// when the input ends first.
void ask(std::istream& in, std::ostream& out, const char* prompt, std::string& reply);

// Only a reply read as the decimal number 1 says yes: an optional sign, then
// decimal digits up to the first other character, within 32 bits.
bool ask_yes(std::istream& in, std::ostream& out, const char* prompt);

}  // namespace fds

#endif  // EXPANDER_ANSWERS_H_
