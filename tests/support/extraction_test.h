// The kit of the extraction's end-to-end tests: fdsinfo run with a prefix
// (a umask, a ulimit, strace) or started without waiting, the tree a folder
// holds, and the two-sided image they extract.
#ifndef TESTS_SUPPORT_EXTRACTION_TEST_H_
#define TESTS_SUPPORT_EXTRACTION_TEST_H_

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk_format/side_manifest.h"
#include "tests/support/command_test.h"
#include "tests/support/files.h"
#include "tests/support/image_builder.h"

namespace test_support {
namespace extraction {

namespace fs = std::filesystem;

inline const char* other_fdsinfo() { return std::getenv("FDSINFO_COMMAND"); }

#define SKIP_FOR_OTHER_FDSINFO(why) \
  if (other_fdsinfo()) GTEST_SKIP() << "not for FDSINFO_COMMAND: " << why

// strace widens a window or makes a system call fail; it traces no other
// fdsinfo, and the sanitizers do not run under ptrace.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_STRACE_CANNOT_RUN() GTEST_SKIP() << "the sanitizers do not run under ptrace"
#else
#define SKIP_WHERE_STRACE_CANNOT_RUN() SKIP_FOR_OTHER_FDSINFO("strace")
#endif

inline constexpr uid_t kNobody = 65534;

// Every name under `folder`, links not followed, each a folder's with "/"
// behind it; hidden ones (a temporary folder) included.
inline std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    if (!entry.is_symlink() && entry.is_directory()) name += "/";
    names.insert(name);
  }
  return names;
}

// The files under `folder` with their bytes, by their names in it.
inline std::map<std::string, bytes> contents(const fs::path& folder) {
  std::map<std::string, bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink() && entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

inline unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Two sides: side 1's files 40, 100 and 20 bytes, side 2's 400, 2000 and 1000.
inline bytes two_sides() {
  return build_image({test_support::small_three_files(), test_support::large_three_files()}, false);
}

// What --extract writes of two_sides(), by name: each file's data, and each
// side's manifest as the writer of manifests gives it.
inline std::map<std::string, bytes> two_sides_files() {
  std::map<std::string, bytes> files;
  const side_fixture sides[] = {test_support::small_three_files(),
                                test_support::large_three_files()};
  for (int side = 1; side <= 2; ++side) {
    const std::string folder = "side" + std::to_string(side);
    for (const auto& file : sides[side - 1].files) {
      files[folder + "/0" + std::to_string(file.number) + "-FILE" + std::to_string(file.number) +
            "___.bin"] = file.data;
    }
    const bytes side_bytes = build_side(sides[side - 1]);
    const std::string manifest = fds::write_manifest(side, fds::read_side(side_bytes), side_bytes);
    files[folder + "/files.txt"] = bytes(manifest.begin(), manifest.end());
  }
  return files;
}

}  // namespace extraction

class extraction_test : public command_test {
 protected:
  // fdsinfo with `args`, `prefix` in front of it (a umask, a ulimit, strace).
  outcome fdsinfo(const std::string& args, const std::string& prefix = "") {
    const char* other = extraction::other_fdsinfo();
    outcome r = run(prefix + " " + (other ? other : "'" FDSINFO_PATH "'") + " " + args, "");
    if (other) {
      for (std::string* text : {&r.out, &r.err}) {
        for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
      }
    }
    return r;
  }

  // Starts `argv` in dir_ without waiting for it, its standard output and
  // error into root_/TAG.out and root_/TAG.err; no core file.
  pid_t start(const std::vector<std::string>& argv, const std::string& tag) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open((root_ / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((root_ / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return child;
  }

  // fdsinfo --extract IMAGE DIR under strace, which does `inject` to it.
  pid_t start_traced(const std::string& inject, const std::string& image, const std::string& folder,
                     const std::string& tag) {
    return start({"strace", "-f", "-o", "/dev/null", "-e", "inject=" + inject, FDSINFO_PATH,
                  "--extract", image, folder},
                 tag);
  }

  int wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::string text_of(const std::string& file) {
    const bytes text = read_file(root_ / file);
    return std::string(text.begin(), text.end());
  }

  // True when a temporary folder in dir_ holds a side folder with a file.
  bool filling() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!entry.path().filename().string().ends_with(".tmp")) continue;
      std::error_code ec;
      const fs::path side = entry.path() / "side1";
      if (fs::exists(side, ec) && !fs::is_empty(side, ec)) return true;
    }
    return false;
  }
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_EXTRACTION_TEST_H_
