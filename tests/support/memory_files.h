// The in-memory run harness: the files of a run kept in memory, and the whole
// run driven through them exactly as main drives it, without a disk.
#ifndef TESTS_SUPPORT_MEMORY_FILES_H_
#define TESTS_SUPPORT_MEMORY_FILES_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "expander/run.h"

namespace test_support {

// Readable files by name; every open the run makes is recorded in `calls`. A
// copy named "unwritable" cannot be opened, and the copy cannot be the source.
class memory_files : public fds::run_files {
 public:
  std::map<std::string, std::vector<std::uint8_t>> readable;
  std::vector<std::string> calls;
  std::optional<std::vector<std::uint8_t>> copy;  // set when the copy was finished

  std::uint64_t open_source(const std::string& name) override;
  std::span<const std::uint8_t> read_source(std::uint64_t offset, std::size_t length) override;
  void open_copy(const std::string& name, const std::string& source_name,
                 const std::string& list_name) override;
  std::vector<std::uint8_t> read_list(const std::string& name) override;
  void write_copy(std::span<const std::uint8_t> bytes) override;
  void finish_copy() override;

 private:
  const std::vector<std::uint8_t>& read(const std::string& name);

  const std::vector<std::uint8_t>* source_ = nullptr;
  std::vector<std::uint8_t> pending_;
};

struct run_outcome {
  int status = -1;
  std::string console;
};

// The whole run with `input` as the replies.
run_outcome run_in_memory(const std::string& input, memory_files& files);

}  // namespace test_support

#endif  // TESTS_SUPPORT_MEMORY_FILES_H_
