// The one error type of both programs: a refusal or failure travels as an
// `error` from wherever it arises to the single place per program that prints
// it and chooses the exit status. what() is the whole message line without its
// line end; detail() is what the line leaves out, when there is more to say
// (why a file could not be opened), which that place prints in its own way.
#ifndef COMMON_ERROR_H_
#define COMMON_ERROR_H_

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/shown_text.h"

namespace fds {

class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  error(const std::string& line, std::string detail)
      : std::runtime_error(line), detail_(std::move(detail)) {}

  // What the line leaves out, or "".
  const std::string& detail() const { return detail_; }

  // The same error, its detail naming which file it is about ("the source
  // image: No such file or directory"); one without a detail stays as it is.
  error about(const std::string& which) const {
    return detail_.empty() ? *this : error(what(), which + ": " + detail_);
  }

 private:
  std::string detail_;
};

// Why the last system call failed, as the system words it (errno).
inline std::string errno_reason() { return std::strerror(errno); }

// The line a program that runs out of memory ends with.
inline constexpr char kOutOfMemory[] = "Out of memory: the run needs more than it may have";

// A file that cannot be opened, read or created. A name is shown as text from
// a file is: escape sequences in it never reach the terminal. The reason, as
// the system words it ("No such file or directory"), is the detail.
inline error cant_open(const std::string& name) { return error("Can't open file " + shown(name)); }
inline error cant_open(const std::string& name, const std::string& reason) {
  return error("Can't open file " + shown(name), reason);
}

// A file that was opened but cannot be read: a read error, with its reason.
inline error cant_read(const std::string& name, const std::string& reason) {
  return error("Can't read file " + shown(name) + ": " + reason);
}

// A file someone wrote to while a mode read it (its size or modification time
// moved): what was read is neither what was there nor what is. `after` says
// what that means for the output ("; nothing is written").
inline error changed_while_read(const std::string& name, const std::string& after = "") {
  return error("File " + shown(name) +
               " changed while it was read (its size or modification time)" + after);
}

// A file that ended before the bytes it had when it was opened: it shrank.
inline error shrank(const std::string& name) {
  return error("File " + shown(name) + " shrank while it was read");
}

// A name given for a file that holds a NUL byte, which would name a shorter
// file: refused wherever a name is taken.
inline const std::string& checked_name(const std::string& name) {
  if (name.find_first_of('\0') != std::string::npos) {
    throw error("Bad file name \"" + shown(name) + "\": a file name cannot hold a NUL byte");
  }
  return name;
}

// An output, `what` ("the copy"), whose name is the input of `role` ("the
// source image") itself, by any path or link.
inline error output_is_input(const std::string& what, const std::string& role,
                             const std::string& name) {
  return error("Can't write " + what + " over " + role + ": " + shown(name) + " is " + role +
               " itself");
}

// A copy whose name is the source image itself, by any path or link.
inline error copy_is_source(const std::string& name) {
  return output_is_input("the copy", "the source image", name);
}

// A copy whose name is the expansion list itself, by any path or link.
inline error copy_is_list(const std::string& name) {
  return output_is_input("the copy", "the expansion list", name);
}

// An output that would replace an existing file of another kind: `label`
// names the output as the usage does ("COPY"), `kind` what it must be ("disk
// image"). `unreadable`, when given, is why the file cannot be read to tell.
inline error not_replacing(const char* label, const std::string& name, const char* kind,
                           const std::string& unreadable = "") {
  const std::string what = unreadable.empty() ? " exists and is no " + std::string(kind)
                                              : " exists and cannot be read (" + unreadable +
                                                    "), so it may be no " + kind;
  return error(std::string(label) + " " + shown(name) + what + ": not replacing it");
}

// Standard output failed: its reader went away, or its disk is full.
inline error console_failed() { return error("Can't write to standard output"); }

// A file longer than the most the program takes of it; `limit` says that
// most, as "4 GiB".
inline error too_large(const std::string& name, const std::string& limit) {
  return error("File " + shown(name) + " is too large: over " + limit);
}

}  // namespace fds

#endif  // COMMON_ERROR_H_
