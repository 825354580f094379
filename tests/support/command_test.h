// Support for tests that run a built program as a user does: in a temporary
// folder of its own, with its standard input from a file and its output kept.
#ifndef TESTS_SUPPORT_COMMAND_TEST_H_
#define TESTS_SUPPORT_COMMAND_TEST_H_

#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;
inline std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// True when some name in `folder` is a temporary copy.
inline bool holds_temporary(const fs::path& folder) {
  for (const auto& name : names_in(folder)) {
    if (name.ends_with(".tmp")) return true;
  }
  return false;
}

// True when process `pid` is writing a copy in `folder`: a temporary file
// there, or one without a name (on Linux), which its descriptors show as
// "FOLDER/#NUMBER (deleted)".
inline bool writes_copy(pid_t pid, const fs::path& folder) {
  if (holds_temporary(folder)) return true;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.starts_with(folder.string() + "/") && target.ends_with("(deleted)")) return true;
  }
  return false;
}

// Waits until `ready` holds, at most ten seconds.
template <typename Condition>
bool eventually(Condition ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The folder of real images beside the project. Where it is absent the test
// is skipped with a message, unless REQUIRE_SHARED_IMAGES is set, as in
// continuous integration: then it fails.
#define SHARED_IMAGES_OR_SKIP(images)                                           \
  const fs::path images = SHARED_IMAGES_DIR;                                    \
  if (!fs::exists(images)) {                                                    \
    if (std::getenv("REQUIRE_SHARED_IMAGES")) FAIL() << "no folder " << images; \
    GTEST_SKIP() << "no folder " << images;                                     \
  }

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh folder `dir_` for each test, inside a private `root_` that also
// holds the input and output of the commands run.
class command_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "expander-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "work";
    fs::create_directory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // Runs the shell command `command` in dir_ with `input` on its standard
  // input.
  outcome run(const std::string& command, std::string_view input) {
    write_file(root_ / "stdin", input);
    const std::string line = "cd '" + dir_.string() + "' && " + command + " < '" +
                             (root_ / "stdin").string() + "' > '" + (root_ / "stdout").string() +
                             "' 2> '" + (root_ / "stderr").string() + "'";
    const int status = std::system(("sh -c \"" + line + "\"").c_str());
    outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bytes out = read_file(root_ / "stdout");
    const bytes err = read_file(root_ / "stderr");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
  }

  fs::path root_;
  fs::path dir_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_COMMAND_TEST_H_
