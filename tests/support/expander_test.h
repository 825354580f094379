// The built expander run as a user runs it, with its answers on standard
// input, in a command_test's folder.
#ifndef TESTS_SUPPORT_EXPANDER_TEST_H_
#define TESTS_SUPPORT_EXPANDER_TEST_H_

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/command_test.h"

namespace test_support {

// The environment variable EXPANDER_COMMAND, when set, is the command that
// runs the expander instead of the one built here: the Windows build under
// Wine, for one. Its console lines may end with CR LF, and its pause, the
// command interpreter's own, prints a prompt even when nobody is there to
// answer it; both are taken off before the output is compared.
inline const char* other_expander() { return std::getenv("EXPANDER_COMMAND"); }

#define SKIP_FOR_OTHER_EXPANDERS(why) \
  if (other_expander()) GTEST_SKIP() << "not for EXPANDER_COMMAND: " << why

// strace makes a system call of the expander fail at a chosen moment; it
// traces no other expander, and the sanitizers do not run under ptrace.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_STRACE_CANNOT_RUN() GTEST_SKIP() << "the sanitizers do not run under ptrace"
#else
#define SKIP_WHERE_STRACE_CANNOT_RUN() SKIP_FOR_OTHER_EXPANDERS("strace")
#endif

class expander_test : public command_test {
 protected:
  // Runs the expander in the work folder with `input` on its standard input;
  // `prefix` goes in front of the command: a ulimit, or a change of user.
  outcome expand(std::string_view input, const std::string& prefix = "") {
    if (!other_expander()) return run(prefix + " '" + exe_.string() + "'", input);
    outcome r = run(prefix + " " + other_expander(), input);
    for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;) r.out.erase(at, 1);
    for (std::size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
    const std::size_t last_line = r.out.rfind('\n') + 1;  // 0 when there is none
    if (r.out.compare(last_line, 13, "Press any key") == 0) r.out.resize(last_line);
    return r;
  }

  std::filesystem::path exe_ = EXPANDER_PATH;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_EXPANDER_TEST_H_
