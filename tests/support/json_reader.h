// A small JSON reader for the page's tests: enough of the grammar to read the
// core's replies and their description strictly, and to say where a text
// stops being JSON.
#ifndef TESTS_SUPPORT_JSON_READER_H_
#define TESTS_SUPPORT_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fds::testing {

// Parses JSON text into a tree of json_value by recursive descent. read() sets a reader on the
// text, value() picks a branch by the next character that is not blank and calls itself for items
// and fields, and string() and number() take in the scalars. They all share the position at_,
// which only moves forward and which fail() puts in its message. In a json_value, `is` tells which
// of the other members carry meaning; the rest keep their defaults.
struct json_value {
  enum class type { null, boolean, integer, number, string, array, object };
  type is = type::null;
  bool yes = false;
  std::int64_t integer = 0;
  std::string text;
  std::vector<json_value> items;
  std::map<std::string, json_value> fields;
  std::vector<std::string> order;  // the fields' names as written
};

class json_reader {
 public:
  // The value `text` holds, alone; throws std::runtime_error naming the
  // offset where it is not JSON.
  static json_value read(const std::string& text) {
    json_reader reader(text);
    json_value value = reader.value();
    reader.blanks();
    // For "1 2" the value ends after the 1, and this fails at offset 2.
    if (reader.at_ < text.size()) reader.fail("text after the value");
    return value;
  }

 private:
  explicit json_reader(const std::string& text) : text_(text) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at offset " + std::to_string(at_));
  }
  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Looks without consuming: blanks are skipped, but the caller has to step past the character
  // returned.
  char next() {
    blanks();
    if (at_ >= text_.size()) fail("end of text");
    return text_[at_];
  }
  void expect(char c) {
    if (next() != c) fail(std::string("no '") + c + "'");
    ++at_;
  }
  // Moves on only when the word matches, so value() can try one word after another from the same
  // place.
  bool word(const char* w) {
    const std::string expected(w);
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return true;
  }

  json_value value() {
    json_value v;
    const char c = next();
    if (c == '{') {
      v.is = json_value::type::object;
      ++at_;
      if (next() == '}') return ++at_, v;
      // After a comma a new field name is required, so {"a":1,} fails. `++at_` is never zero here
      // and serves only to step past the comma.
      do {
        if (next() != '"') fail("no field name");
        std::string name = string();
        expect(':');
        // The value is read before the name is looked up, so the offset reported for a repeated
        // name lies behind its second value.
        if (!v.fields.emplace(name, value()).second) fail("field \"" + name + "\" twice");
        v.order.push_back(name);
      } while (next() == ',' && ++at_);
      expect('}');
    } else if (c == '[') {
      v.is = json_value::type::array;
      ++at_;
      if (next() == ']') return ++at_, v;
      do {
        v.items.push_back(value());
      } while (next() == ',' && ++at_);
      expect(']');
    } else if (c == '"') {
      v.is = json_value::type::string;
      v.text = string();
    } else if (word("true")) {
      v.is = json_value::type::boolean;
      v.yes = true;
    } else if (word("false")) {
      v.is = json_value::type::boolean;
    } else if (word("null")) {
      v.is = json_value::type::null;
    } else {
      // Whatever starts no other value ends up here, and number() refuses it when it finds no
      // digit.
      number(v);
    }
    return v;
  }

  void number(json_value& v) {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    // Refuses a lone "-" and leading zeros such as "01"; "0" and "-0" pass.
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) fail("no value");
    v.is = json_value::type::integer;
    // For 12.5 only the type is recorded; `integer` stays 0.
    while (at_ < text_.size() && std::string(".eE+-").find(text_[at_]) != std::string::npos) {
      v.is = json_value::type::number;  // a fraction or an exponent: no integer
      ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    if (v.is == json_value::type::integer) v.integer = std::stoll(text_.substr(start, at_ - start));
  }

  // A string's text, its escapes read; \u escapes below 80 only, which is
  // all the core writes.
  std::string string() {
    // Callers have already seen the quote at at_.
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= text_.size()) fail("unended string");
      // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters below.
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return out;
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) fail("unended escape");
      const char e = text_[at_++];
      // The two strings run in parallel: 'n' is at index 5 in `simple`, and index 5 of `meant` is
      // the line feed.
      const std::string simple = "\"\\/bfnrt";
      const std::string meant = "\"\\/\b\f\n\r\t";
      if (simple.find(e) != std::string::npos) {
        out += meant[simple.find(e)];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        const unsigned code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
        if (code >= 0x80) fail("escape beyond ASCII");
        out += static_cast<char>(code);
        at_ += 4;
      } else {
        fail("bad escape");
      }
    }
  }

  // Held by reference, so the text must outlive the reader; the values returned own their strings.
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace fds::testing

#endif  // TESTS_SUPPORT_JSON_READER_H_
