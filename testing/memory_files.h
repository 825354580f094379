// The files of a run kept in memory, for driving the whole run without a disk.
#ifndef TESTING_MEMORY_FILES_H_
#define TESTING_MEMORY_FILES_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "expander/messages.h"
#include "expander/run.h"

namespace testing_images {

// Readable files by name; every call the run makes is recorded in `calls`. A
// copy named "unwritable" cannot be opened, and the copy cannot be the source.
class memory_files : public expander::run_files {
 public:
  std::map<std::string, std::vector<std::uint8_t>> readable;
  std::vector<std::string> calls;
  std::optional<std::vector<std::uint8_t>> copy;  // set when the copy was finished

  std::vector<std::uint8_t> read_source(const std::string& name) override {
    calls.push_back("source " + name);
    return read(name);
  }
  void open_copy(const std::string& name, const std::string& source_name) override {
    calls.push_back("copy " + name);
    if (name == source_name) throw expander::error("same file");
    if (name == "unwritable") throw expander::cant_open(name);
  }
  std::vector<std::uint8_t> read_list(const std::string& name) override {
    calls.push_back("list " + name);
    return read(name);
  }
  void write_copy(std::span<const std::uint8_t> bytes) override {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void finish_copy() override {
    calls.push_back("finish");
    copy = pending_;
  }

 private:
  std::vector<std::uint8_t> pending_;

  std::vector<std::uint8_t> read(const std::string& name) {
    const auto it = readable.find(name);
    if (it == readable.end()) throw expander::cant_open(name);
    return it->second;
  }
};

}  // namespace testing_images

#endif  // TESTING_MEMORY_FILES_H_
