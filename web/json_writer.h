// A JSON value written as text, as the core's replies to the page are: keys,
// values, arrays and objects in order, with the commas between them. Its
// calls stay out of line: the report makes many, and inlined they would make
// the page's module kilobytes larger.
#ifndef WEB_JSON_WRITER_H_
#define WEB_JSON_WRITER_H_

#include <cstdint>
#include <string>

namespace fds {

class json {
 public:
  json& raw(const std::string& text);
  json& key(const char* name);
  json& value(const std::string& text);
  json& value(std::int64_t number);
  json& flag(bool yes);
  json& open(char bracket);
  json& close(char bracket);
  const std::string& text() const { return text_; }

 private:
  void comma();
  static std::string quoted(const std::string& text);

  std::string text_;
  bool fresh_ = true;
};

}  // namespace fds

#endif  // WEB_JSON_WRITER_H_
