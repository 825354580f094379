// What the tool says on the console, shared by every part of it: the one error
// type that carries a refusal from wherever it arises to the single place that
// prints it, and the number format of every number the tool prints.
#ifndef EXPANDER_MESSAGES_H_
#define EXPANDER_MESSAGES_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace expander {

// A refusal or failure that ends the run. what() is the whole console line
// without its line end; the run prints it, pauses and ends with status 1.
class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message for a file that cannot be opened, read or created.
inline error cant_open(const std::string& name) { return error("Can't open file " + name); }

// Every number on the console is lowercase hexadecimal without prefix or
// padding; negative numbers show as their 32-bit two's complement.
std::string hex(std::uint32_t value);
inline std::string hex(std::int32_t value) { return hex(static_cast<std::uint32_t>(value)); }

}  // namespace expander

#endif  // EXPANDER_MESSAGES_H_
