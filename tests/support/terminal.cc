/*
 * Runs a program at a pseudo-terminal and plays the user at its other end. The constructor forks a
 * child that takes the slave side as its standard streams; type and read_until work through the
 * master side, while mode and unread_input ask the slave descriptor kept here. What is read piles
 * up in screen_, and wait notes in ended_ that the child has been collected.
 */
#include "tests/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace test_support {

terminal_session::terminal_session(const std::string& program,
                                   const std::filesystem::path& folder) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const std::string slave_name = ptsname(master_);
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  child_ = fork();
  if (child_ == 0) {
    // Has to come before the open: a session leader without a controlling terminal gains one by
    // opening it.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master_);
    if (chdir(folder.c_str()) == 0) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    }
    // Leaves without flushing the stdio buffers copied from the parent by fork, which would print
    // their contents twice.
    _exit(127);
  }
}

terminal_session::~terminal_session() {
  // After a failed setup child_ is -1, and kill would take that as every process it may signal.
  // Once collected, the child's number may belong to another process.
  if (child_ > 0 && !ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void terminal_session::type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool terminal_session::read_until(std::string_view text, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Searches all that was shown so far, so a text from before the call matches at once. The 50 ms
  // poll lets the deadline be looked at while the program is silent.
  while (screen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, 50) > 0) {
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return screen_.find(text) != std::string::npos;
}

int terminal_session::wait(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ended_ = true;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int terminal_session::unread_input() const {
  int waiting = 0;
  ioctl(slave_, FIONREAD, &waiting);
  return waiting;
}

termios terminal_session::mode() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

}  // namespace test_support
