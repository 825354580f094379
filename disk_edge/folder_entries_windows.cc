// Folders and files of a folder of an image's files, on Windows: a symbolic
// link or junction below the folder the user names is never followed, and
// what a file is comes again from the file once it is open.
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/error.h"
#include "disk_edge/file_name.h"
#include "disk_edge/folder_entries.h"

namespace fds::folder_entries {

namespace fs = std::filesystem;

// Holds a path and no system handle, so closing it only frees memory, and each later listing or
// read looks the path up again.
struct folder {
  fs::path path;
};

void folder_closer::operator()(folder* open) const { delete open; }

namespace {

// The answer depends on how the status was taken: status() shows a link as its target, so link can
// come only from symlink_status(). Types not named here, such as not_found or unknown, become
// other.
entry_kind kind_of(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::regular:
      return entry_kind::file;
    case fs::file_type::directory:
      return entry_kind::folder;
    case fs::file_type::symlink:
      return entry_kind::link;
    case fs::file_type::fifo:
      return entry_kind::pipe;
    case fs::file_type::block:
    case fs::file_type::character:
      return entry_kind::device;
    case fs::file_type::socket:
      return entry_kind::socket;
    default:
      return entry_kind::other;
  }
}

error cant_list(const std::string& path, const std::error_code& ec) {
  return error("Can't read folder " + shown(path) + ": " + ec.message());
}

}  // namespace

// Uses status(), which follows links, so the folder the user names may itself be a link to a
// folder.
open_folder open_top(const std::string& name) {
  const fs::path path = file_path(name);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) throw cant_open(name, ec.message());
  if (!fs::is_directory(status)) throw cant_open(name, std::strerror(ENOTDIR));
  return open_folder(new folder{path});
}

open_folder open_inside(folder& parent, const std::string& name, const std::string& path) {
  const fs::path inside = parent.path / file_path(name);
  std::error_code ec;
  // Looks at the name itself, so a symbolic link to a folder is not a directory here and is
  // refused as a link.
  const fs::file_status status = fs::symlink_status(inside, ec);
  if (ec) throw cant_list(path, ec);
  if (!fs::is_directory(status)) throw not_plain(path, kind_of(status), true);
  return open_folder(new folder{inside});
}

void list(folder& open, const std::string& path, const entry_visitor& take) {
  std::error_code ec;
  fs::directory_iterator entry(open.path, ec);
  // A failed step sets ec and ends the loop, so the throw below it tells a failure from the plain
  // end. By then take has already had the entries before the failure.
  for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
    const fs::file_status status = entry->symlink_status(ec);
    if (ec) break;
    const entry_kind kind = kind_of(status);
    std::uint64_t size = 0;
    if (kind == entry_kind::file) {
      // Asked of regular files only; every other kind reaches take with size 0.
      size = entry->file_size(ec);
      if (ec) break;
    }
    take(utf8_name(entry->path().filename()), kind, size);
  }
  if (ec) throw cant_list(path, ec);
}

void read_file(folder& open, const std::string& name, const std::string& path,
               const opened_check& accepts, std::vector<std::uint8_t>& bytes) {
  const fs::path inside = open.path / file_path(name);
  std::error_code ec;
  // Checked before opening, because the open would follow a link.
  const fs::file_status status = fs::symlink_status(inside, ec);
  if (ec) throw cant_open(path, ec.message());
  if (!fs::is_regular_file(status)) {
    // Reports the kind so the caller can refuse it; the answer is not used, since nothing is
    // opened and bytes stays as it was.
    accepts(kind_of(status), 0);
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(inside, "rb"), &std::fclose);
  if (!file) throw cant_open(path, std::strerror(errno));
  struct _stat64 opened {};
  if (_fstat64(_fileno(file.get()), &opened) != 0) throw cant_read(path, std::strerror(errno));
  const bool regular = (opened.st_mode & _S_IFREG) != 0;
  if (regular && opened.st_size == 0) {
    // A size that reads 0 may hide bytes (some network file systems): they
    // are read to the end, and their count is the length.
    const auto read_on = [&](std::uint8_t* into, std::size_t room) {
      // A short count can mean the end or an error, so ferror() decides; a count of 0 without an
      // error is the end.
      const std::size_t got = std::fread(into, 1, room, file.get());
      if (std::ferror(file.get())) throw cant_read(path, std::strerror(errno));
      return got;
    };
    // Here accepts runs after the reading, since the length is known only then, and its answer no
    // longer matters.
    accepts(entry_kind::file, read_to_end(read_on, bytes));
    return;
  }
  const auto size = regular ? static_cast<std::uint64_t>(opened.st_size) : std::uint64_t{0};
  // The usual order: accepts sees the open file's size before any room is made, so a refused file
  // costs no memory and leaves bytes alone.
  if (!accepts(regular ? entry_kind::file : entry_kind::other, size)) return;
  bytes.resize(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) throw cant_read(path, std::strerror(errno));
  // With a size of 100 and only 60 bytes read, the file lost its end since _fstat64 and is
  // refused; bytes added past 100 are not read.
  if (got < bytes.size()) throw shrank(path);
}

}  // namespace fds::folder_entries
