// The run's files on disk. The copy appears only complete: it is written to a
// temporary file beside its final place and renamed over it when the run has
// succeeded, so a failed run leaves no copy and an older file of that name
// untouched. A copy name that is a symbolic link is written through to its
// target; one that names something other than a regular file (a device, a
// pipe) is written directly.
#ifndef EXPANDER_DISK_FILES_H_
#define EXPANDER_DISK_FILES_H_

#include <cstdio>
#include <filesystem>
#include <string>

#include "expander/messages.h"
#include "expander/run.h"

namespace expander {

// The whole file. Throws expander::error naming it when it cannot be opened
// or read, a folder included, or when it is larger than 4 GiB.
std::vector<std::uint8_t> read_whole_file(const std::string& name);

class disk_files : public run_files {
 public:
  disk_files() = default;
  disk_files(const disk_files&) = delete;
  disk_files& operator=(const disk_files&) = delete;
  // Removes the temporary file of a copy that was never finished.
  ~disk_files() override;

  std::vector<std::uint8_t> read_source(const std::string& name) override;
  void open_copy(const std::string& name, const std::string& source_name) override;
  std::vector<std::uint8_t> read_list(const std::string& name) override;
  void write_copy(std::span<const std::uint8_t> bytes) override;
  void finish_copy() override;

 private:
  void discard();
  error write_failed(const std::string& reason);

  std::string copy_name_;
  std::FILE* copy_ = nullptr;
  std::filesystem::path final_path_;      // where the temporary file goes when done
  std::filesystem::path temporary_path_;  // empty when writing directly
  // A copy written directly is held back until it is complete, so that a
  // failed run writes nothing there either.
  std::vector<std::uint8_t> held_back_;
};

}  // namespace expander

#endif  // EXPANDER_DISK_FILES_H_
