// The system's side of reading a folder of an image's files, one file per
// platform (folder_entries_posix.cc, folder_entries_windows.cc): folders
// listed and plain files read, never following a link below the folder the
// user names, never blocking on a pipe, never opening a device.
#ifndef DISK_EDGE_FOLDER_ENTRIES_H_
#define DISK_EDGE_FOLDER_ENTRIES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk_format/disk_layout.h"
#include "disk_format/file_folder.h"

namespace fds::folder_entries {

// An open folder, per platform.
struct folder;
struct folder_closer {
  void operator()(folder* open) const;
};
using open_folder = std::unique_ptr<folder, folder_closer>;

// The folder the user names, `name` (a link to it is followed, as for any
// name given). Throws fds::error "Can't open file NAME" when it cannot be
// opened or is not a folder.
open_folder open_top(const std::string& name);

// The folder `name` in `parent`, without following a link; `path` names it
// in messages. Throws fds::error when it cannot be opened, or is no plain
// folder any more.
open_folder open_inside(folder& parent, const std::string& name, const std::string& path);

// Calls `take` with the name, the kind (a link as a link) and, for a file,
// the length of every entry of `open` but . and .., from the first each
// time it is called; `path` names it in messages. Throws fds::error "Can't
// read folder PATH: REASON" when listing fails.
using entry_visitor =
    std::function<void(const std::string& name, entry_kind kind, std::uint64_t size)>;
void list(folder& open, const std::string& path, const entry_visitor& take);

// Opens the entry `name` of `open` without following a link or blocking,
// and asks `accepts` with what it is once open and its length; when that says
// yes, reads all its bytes into `bytes`. `path` names it in messages. Throws
// fds::error when it cannot be opened or read, or shrinks while it is read.
using opened_check = std::function<bool(entry_kind kind, std::uint64_t size)>;
void read_file(folder& open, const std::string& name, const std::string& path,
               const opened_check& accepts, std::vector<std::uint8_t>& bytes);

// Reads a file whose size reads 0 to its end with `read_on` (up to a count
// of bytes into a place, 0 at the end; it throws when the read fails): the
// first kLargestFileSize + 1 bytes into `bytes`, which tell a file too long,
// the rest only counted. Gives the file's length.
template <typename read_function>
std::uint64_t read_to_end(const read_function& read_on, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kHeld = std::size_t{kLargestFileSize} + 1;
  bytes.resize(kHeld);
  std::size_t held = 0;
  std::uint64_t length = 0;
  std::vector<std::uint8_t> beyond;
  for (;;) {
    std::size_t got = 0;
    if (held < kHeld) {
      got = read_on(bytes.data() + held, kHeld - held);
      held += got;
    } else {
      beyond.resize(std::size_t{1} << 16);
      got = read_on(beyond.data(), beyond.size());
    }
    if (got == 0) break;
    length += got;
  }
  bytes.resize(held);
  return length;
}

}  // namespace fds::folder_entries

#endif  // DISK_EDGE_FOLDER_ENTRIES_H_
