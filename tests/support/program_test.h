// The two built programs run with arguments as a user runs them, in a
// command_test's folder. FDSINFO_COMMAND and EXPANDER_COMMAND, when set, are
// the commands that run them instead (the Windows build under Wine); their
// CR LF line ends are taken off, but not those of a list fdsinfo writes.
#ifndef TESTS_SUPPORT_PROGRAM_TEST_H_
#define TESTS_SUPPORT_PROGRAM_TEST_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/command_test.h"

namespace test_support {

// What fdsinfo prints on standard error behind a usage mistake.
inline constexpr char kFdsinfoUsage[] =
    "usage: fdsinfo [--list] IMAGE\n"
    "       fdsinfo --check LIST IMAGE\n"
    "       fdsinfo --check DIR IMAGE\n"
    "       fdsinfo --verify ORIGINAL COPY [--files DIR]\n"
    "       fdsinfo --extract IMAGE DIR\n"
    "       fdsinfo --patch ORIGINAL COPY PATCH\n"
    "       fdsinfo --apply PATCH ORIGINAL COPY\n"
    "       fdsinfo --hash IMAGE...\n"
    "       fdsinfo --to-qd IMAGE OUT.qd\n"
    "       fdsinfo --from-qd IN.qd OUT.fds [--header]\n"
    "       fdsinfo --join OUT IMAGE IMAGE...\n"
    "       fdsinfo --split IMAGE PREFIX\n";

// What fdsinfo says when given two modes at once.
inline constexpr char kFdsinfoOneMode[] =
    "one of --list, --check, --verify, --extract, --patch, --apply, --hash, --to-qd, --from-qd, "
    "--join, --split";

inline std::string crlf_to_lf(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class program_test : public command_test {
 protected:
  outcome fdsinfo(const std::string& args) {
    const char* other = std::getenv("FDSINFO_COMMAND");
    outcome r = run(std::string(other ? other : "'" FDSINFO_PATH "'") + " " + args, "");
    if (other && !args.starts_with("--list")) r.out = crlf_to_lf(r.out);
    if (other) r.err = crlf_to_lf(r.err);
    return r;
  }
  // The expander with arguments, as a command; `prefix` goes in front of it.
  outcome expand_command(const std::string& args, const std::string& prefix = "") {
    const char* other = std::getenv("EXPANDER_COMMAND");
    outcome r = run(prefix + std::string(other ? other : "'" EXPANDER_PATH "'") + " " + args, "");
    if (other) r.out = crlf_to_lf(r.out);
    if (other) r.err = crlf_to_lf(r.err);
    return r;
  }
  outcome expand(const std::string& answers) {
    const char* other = std::getenv("EXPANDER_COMMAND");
    return run(other ? other : "'" EXPANDER_PATH "'", answers);
  }

  // The programs as a user who is not root runs them, for a test of what a
  // user may not read or write: as root, who may do anything, they run as
  // nobody (`as_user` goes in front of the program), from copies in root_,
  // since the build folder may be closed to others.
  struct unprivileged {
    std::string as_user;
    std::filesystem::path fdsinfo = FDSINFO_PATH;
    std::filesystem::path expander = EXPANDER_PATH;
  };
  unprivileged as_unprivileged() {
    unprivileged programs;
    if (geteuid() != 0) return programs;
    namespace fs = std::filesystem;
    programs.as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(root_, fs::perms::all);
    fs::permissions(dir_, fs::perms::all);
    programs.fdsinfo = root_ / "fdsinfo";
    programs.expander = root_ / "expander";
    fs::copy_file(FDSINFO_PATH, programs.fdsinfo);
    fs::copy_file(EXPANDER_PATH, programs.expander);
    return programs;
  }
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_PROGRAM_TEST_H_
