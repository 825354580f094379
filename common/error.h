// The one error type of both programs: a refusal or failure travels as an
// `error` from wherever it arises to the single place per program that prints
// it and chooses the exit status. what() is the whole message line without its
// line end.
#ifndef COMMON_ERROR_H_
#define COMMON_ERROR_H_

#include <stdexcept>
#include <string>

namespace fds {

class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The line a program that runs out of memory ends with.
inline constexpr char kOutOfMemory[] = "Out of memory: the run needs more than it may have";

// A file that cannot be opened, read or created.
inline error cant_open(const std::string& name) { return error("Can't open file " + name); }

// A copy whose name is the source image itself, by any path or link.
inline error copy_is_source(const std::string& name) {
  return error("Can't write the copy over the source image: " + name +
               " is the source image itself");
}

// A copy whose name is the expansion list itself, by any path or link.
inline error copy_is_list(const std::string& name) {
  return error("Can't write the copy over the expansion list: " + name +
               " is the expansion list itself");
}

// Standard output failed: its reader went away, or its disk is full.
inline error console_failed() { return error("Can't write to standard output"); }

// A file longer than the most the program takes of it; `limit` says that
// most, as "4 GiB".
inline error too_large(const std::string& name, const std::string& limit) {
  return error("File " + name + " is too large: over " + limit);
}

}  // namespace fds

#endif  // COMMON_ERROR_H_
