// The run's files on disk. The source image is read a window at a time, so a
// large image is never held whole; one that is not a regular file (a pipe) is
// read to its end first, since its length must be printed before any side
// (disk_edge/image_file.h). The copy is written a megabyte or so at a time,
// gathered from the pieces the run gives: bytes of the source's window and
// the zero padding go out from where they are, without being copied first
// (common/aligned_writer.h).
//
// The copy is written by the one writer of outputs (disk_edge/output_file.h),
// whose rules say what it may replace: it appears only complete, taking its
// name, over an older file of that name, only when the run has succeeded, so
// a failed or interrupted run leaves no copy and the older file untouched. A
// copy name that names something other than a regular file (a device, a
// pipe) is written directly, once the copy is complete.
#ifndef EXPANDER_DISK_FILES_H_
#define EXPANDER_DISK_FILES_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/aligned_writer.h"
#include "disk_edge/folder_on_disk.h"
#include "disk_edge/image_file.h"
#include "disk_edge/output_file.h"
#include "expander/run.h"

namespace fds {

class disk_files : public run_files {
 public:
  disk_files();
  disk_files(const disk_files&) = delete;
  disk_files& operator=(const disk_files&) = delete;
  // Removes the temporary file of a copy that was never finished.
  ~disk_files() override;

  std::uint64_t open_source(const std::string& name) override;
  std::span<const std::uint8_t> read_source(std::uint64_t offset, std::size_t length) override;
  std::unique_ptr<byte_source> open_existing(const std::string& name) override;
  void open_copy(const copy_target& copy) override;
  std::vector<std::uint8_t> read_list(const std::string& name) override;
  ignored_entries open_folder(const std::string& name, std::int32_t side_count) override;
  side_files read_folder_side(std::int32_t side, const side_layout& layout,
                              std::span<const std::uint8_t> side_bytes) override;
  void write_copy(std::span<const std::uint8_t> bytes) override;
  std::span<std::uint8_t> append_copy(std::size_t length) override;
  void finish_copy() override;
  void name_copy() override;

 private:
  void discard();

  std::optional<image_file> source_;
  std::optional<folder_on_disk> files_folder_;  // expander --files

  // The copy, written in page-aligned pieces.
  std::optional<output_file> copy_;
  std::optional<aligned_writer> writer_;
};

}  // namespace fds

#endif  // EXPANDER_DISK_FILES_H_
