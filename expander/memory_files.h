// The files of a run kept in memory: for a run with no disk (the web page),
// and for tests, which drive the whole run through them exactly as main does.
#ifndef EXPANDER_MEMORY_FILES_H_
#define EXPANDER_MEMORY_FILES_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk_format/folder_in_memory.h"
#include "expander/run.h"

namespace fds {

// Readable files by name; the copy cannot be the source or the list.
class memory_files : public run_files {
 public:
  std::map<std::string, std::vector<std::uint8_t>> readable;
  // Readable files whose bytes live elsewhere, as long as the run; a source
  // image of many megabytes is not copied for a run.
  std::map<std::string, std::span<const std::uint8_t>> borrowed;
  std::map<std::string, file_folder> folders;  // folders of files, by name
  // Folders read by their entries' names, as on disk, by name; they outlive
  // the run.
  std::map<std::string, const folder_in_memory*> named_folders;
  std::optional<std::vector<std::uint8_t>> copy;  // set when the copy was finished

  std::uint64_t open_source(const std::string& name) override;
  std::span<const std::uint8_t> read_source(std::uint64_t offset, std::size_t length) override;
  std::unique_ptr<byte_source> open_existing(const std::string& name) override;
  void open_copy(const copy_target& copy) override;
  std::vector<std::uint8_t> read_list(const std::string& name) override;
  ignored_entries open_folder(const std::string& name, std::int32_t side_count) override;
  side_files read_folder_side(std::int32_t side, const side_layout& layout,
                              std::span<const std::uint8_t> side_bytes) override;
  void reserve_copy(std::uint64_t length) override;
  void write_copy(std::span<const std::uint8_t> bytes) override;
  std::span<std::uint8_t> append_copy(std::size_t length) override;
  void finish_copy() override;
  void name_copy() override;

 private:
  std::span<const std::uint8_t> read(const std::string& name);

  std::span<const std::uint8_t> source_;
  const file_folder* folder_ = nullptr;
  const folder_in_memory* named_ = nullptr;
  std::vector<std::uint8_t> pending_;
  bool finished_ = false;
};

struct run_outcome {
  int status = -1;
  std::string console;
  std::string warnings;
};

// The whole run with `input` as the replies.
run_outcome run_in_memory(const std::string& input, run_files& files);

}  // namespace fds

#endif  // EXPANDER_MEMORY_FILES_H_
