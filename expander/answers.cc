/*
 * Reads answers to prompts as words parted by blanks. ask and ask_yes print and flush their
 * prompt, then take the next word through read_word, so several answers may stand on one line.
 * When the input ends without a word, ask leaves reply as it was and ask_yes returns false.
 */
#include "expander/answers.h"

#include <cstdint>
#include <ios>
#include <streambuf>

#include "common/error.h"

namespace fds {
namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool read_word(std::istream& in, std::string& word) {
  word.clear();
  std::streambuf& bytes = *in.rdbuf();
  const auto failed = [] { return error("Can't read standard input: the answers cannot be read"); };
  int c;
  try {
    while ((c = bytes.sbumpc()) != std::char_traits<char>::eof() && is_blank(c)) {
    }
    while (c != std::char_traits<char>::eof() && !is_blank(c)) {
      // Checked before appending, so a word of exactly kLongestAnswer bytes still passes.
      if (word.size() == kLongestAnswer) {
        throw error("An answer is longer than " + std::to_string(kLongestAnswer) +
                    " bytes, the longest path the system accepts");
      }
      word += static_cast<char>(c);
      c = bytes.sbumpc();
    }
  } catch (const std::ios::failure&) {
    throw failed();  // the stream's buffer reports a read error so
  }
  return !word.empty();
}

void ask(std::istream& in, std::ostream& out, const char* prompt, std::string& reply) {
  out << prompt << std::flush;
  std::string word;
  if (read_word(in, word)) reply = std::move(word);
}

bool ask_yes(std::istream& in, std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
  std::string word;
  if (!read_word(in, word)) return false;
  std::size_t at = word[0] == '+' || word[0] == '-' ? 1 : 0;
  const bool negative = word[0] == '-';
  const std::size_t digits_start = at;
  std::int64_t value = 0;
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at) {
    value = value * 10 + (word[at] - '0');
    // Checked after each digit, which keeps value far from overflowing however long the word is.
    if (value > std::int64_t{1} << 31) return false;  // outside 32 bits: no number
  }
  if (at == digits_start) return false;
  // Reading stops at the first character that is no digit, so "1", "+1" and "01x" all mean yes.
  return !negative && value == 1;
}

}  // namespace fds
