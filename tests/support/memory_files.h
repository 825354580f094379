// The in-memory run harness of the tests: the product's files in memory, with
// every open the run makes recorded, and a copy name that cannot be opened.
#ifndef TESTS_SUPPORT_MEMORY_FILES_H_
#define TESTS_SUPPORT_MEMORY_FILES_H_

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "common/error.h"
#include "expander/memory_files.h"

namespace test_support {

// "source NAME", "copy NAME", "list NAME" and "finish" in `calls`; a copy
// named "unwritable" cannot be opened. Every read of the source gives fresh
// bytes and spoils the ones it gave before, as a file read piece by piece may:
// a run that holds on to a span across reads gets wrong bytes, not the right
// ones by luck.
class memory_files : public fds::memory_files {
 public:
  std::vector<std::string> calls;

  std::span<const std::uint8_t> read_source(std::uint64_t offset, std::size_t length) override {
    const std::span<const std::uint8_t> bytes = fds::memory_files::read_source(offset, length);
    // A new buffer each time, so that the old one is neither reused nor freed.
    views_.emplace_back(bytes.begin(), bytes.end());
    if (views_.size() > 1) {
      std::vector<std::uint8_t>& old = views_[views_.size() - 2];
      std::fill(old.begin(), old.end(), std::uint8_t{0xEE});
    }
    return views_.back();
  }

  std::uint64_t open_source(const std::string& name) override {
    calls.push_back("source " + name);
    return fds::memory_files::open_source(name);
  }
  void open_copy(const fds::copy_target& copy) override {
    calls.push_back("copy " + copy.name);
    fds::memory_files::open_copy(copy);
    if (copy.name == "unwritable") throw fds::cant_open(copy.name);
  }
  std::vector<std::uint8_t> read_list(const std::string& name) override {
    calls.push_back("list " + name);
    return fds::memory_files::read_list(name);
  }
  void finish_copy() override {
    calls.push_back("finish");
    fds::memory_files::finish_copy();
  }
  void name_copy() override {
    calls.push_back("name");
    fds::memory_files::name_copy();
  }

 private:
  std::deque<std::vector<std::uint8_t>> views_;
};

using fds::run_outcome;
inline run_outcome run_in_memory(const std::string& input, memory_files& files) {
  return fds::run_in_memory(input, files);
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_MEMORY_FILES_H_
