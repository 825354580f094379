/*
 * Appends JSON to one string, with fresh_ noting that the next item goes without a comma. key()
 * and open() set it; values and close() leave it clear. Nesting is not checked, so callers must
 * pair each open() with its close().
 */
#include "web/json_writer.h"

#include "common/hex.h"

namespace fds {

[[gnu::noinline]] json& json::raw(const std::string& text) {
  comma();
  text_ += text;
  return *this;
}

[[gnu::noinline]] json& json::key(const char* name) {
  comma();
  text_ += quoted(name) + ":";
  // Keeps comma() from putting a comma between the key and its value.
  fresh_ = true;
  return *this;
}

[[gnu::noinline]] json& json::value(const std::string& text) { return raw(quoted(text)); }

[[gnu::noinline]] json& json::value(std::int64_t number) { return raw(std::to_string(number)); }

[[gnu::noinline]] json& json::flag(bool yes) { return raw(yes ? "true" : "false"); }

[[gnu::noinline]] json& json::open(char bracket) {
  comma();
  text_ += bracket;
  fresh_ = true;
  return *this;
}

[[gnu::noinline]] json& json::close(char bracket) {
  text_ += bracket;
  fresh_ = false;
  return *this;
}

void json::comma() {
  if (!fresh_ && !text_.empty()) text_ += ',';
  fresh_ = false;
}

std::string json::quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;  // bytes from 80 on too: the page reads the text as UTF-8
    }
  }
  return out + "\"";
}

}  // namespace fds
