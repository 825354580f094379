// A program run at a pseudo-terminal of its own, as a user at a console runs
// it: what it shows is read from the terminal, keys are typed into it, and the
// terminal's mode can be looked at after the program has ended.
#ifndef TESTS_SUPPORT_TERMINAL_H_
#define TESTS_SUPPORT_TERMINAL_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class terminal_session {
 public:
  // Starts `program` in `folder` as the leader of a new session whose
  // controlling terminal is a new pseudo-terminal.
  terminal_session(const std::string& program, const std::filesystem::path& folder);
  ~terminal_session();
  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;

  void type(std::string_view keys);
  // Reads what the program shows until `text` has appeared; false after
  // `patience` without it.
  bool read_until(std::string_view text,
                  std::chrono::milliseconds patience = std::chrono::seconds(10));
  const std::string& screen() const { return screen_; }

  pid_t pid() const { return child_; }
  // The program's wait status once it has ended, or -1 after `patience`.
  int wait(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // The terminal's mode now, as stty -a shows it.
  termios mode() const;
  // How many typed bytes wait in the terminal, read by nobody.
  int unread_input() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal outlives the program
  pid_t child_ = -1;
  bool ended_ = false;
  std::string screen_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TERMINAL_H_
