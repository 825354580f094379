// The run's files on disk. The source image is read a window at a time, so a
// large image is never held whole; one that is not a regular file (a pipe) is
// read to its end first, since its length must be printed before any side.
// The copy is written a megabyte or so at a time, gathered from the pieces the
// run gives: bytes of the source's window and the zero padding go out from
// where they are, without being copied first.
//
// The copy appears only complete. On Linux it is written as a file without a
// name in the folder of its final place (O_TMPFILE), readable by its owner
// alone, which gets its name only when the run has succeeded, so that no
// ending, a SIGKILL included, leaves anything behind. Where the file system
// takes no such file, and on Windows, it is a temporary file of a short name of
// its own, removed by every ending the run can catch. Either way it is
// renamed over an older file of that name only at the end, so a failed or
// interrupted run leaves no copy and the older file untouched.
// The copy gets the mode, and where the run may, the owner of the file it
// replaces. It is not synced to disk before the rename, as cp does not. A copy name that is
// a symbolic link is written through to its target; one that names something
// other than a regular file (a device, a pipe) is written directly.
#ifndef EXPANDER_DISK_FILES_H_
#define EXPANDER_DISK_FILES_H_

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/image_file.h"
#include "disk_format/folder_on_disk.h"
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
  void open_copy(const std::string& name, const std::string& source_name,
                 const std::string& list_name) override;
  std::vector<std::uint8_t> read_list(const std::string& name) override;
  ignored_entries open_folder(const std::string& name, std::int32_t side_count) override;
  side_files read_folder_side(std::int32_t side, const side_layout& layout,
                              std::span<const std::uint8_t> side_bytes) override;
  void write_copy(std::span<const std::uint8_t> bytes) override;
  std::span<std::uint8_t> append_copy(std::size_t length) override;
  void finish_copy() override;
  void name_copy() override;

 private:
  using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

  void discard();
  void flush_pending(bool whole = false);
  std::span<std::uint8_t> keep(std::size_t length);
  void give_final_mode();
  error write_failed(const std::string& reason);

  std::optional<image_file> source_;
  std::optional<folder_on_disk> files_folder_;  // expander --files

  std::string copy_name_;
  file_handle copy_;
  std::filesystem::path final_path_;      // where the temporary file goes when done
  std::filesystem::path temporary_path_;  // empty when writing directly or unnamed
  // The copy is a file without a name (O_TMPFILE) until name_copy links it
  // into its folder: no ending of the run leaves anything behind.
  bool unnamed_ = false;
  std::filesystem::path folder_;
  bool direct_ = false;
  // What is written to the copy gathers here and goes out in large pieces:
  // where each piece lies, and the bytes of pieces that had to be kept. A copy
  // written directly is held back whole until it is complete, so that a
  // failed run writes nothing there either.
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::size_t pending_length_ = 0;
  std::unique_ptr<std::uint8_t[]> kept_;  // kWritePiece bytes, or more for a large piece
  std::size_t kept_capacity_ = 0;
  std::size_t kept_length_ = 0;
  std::vector<std::uint8_t> held_;  // the whole copy, when written directly
  std::vector<std::uint8_t> tail_;  // bytes behind the last page boundary, held back
  std::uint64_t written_ = 0;       // bytes of the copy written so far
};

}  // namespace fds

#endif  // EXPANDER_DISK_FILES_H_
