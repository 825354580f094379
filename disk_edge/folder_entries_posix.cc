// Folders and files of a folder of an image's files, on POSIX systems: every
// lookup below the folder the user names is relative to its parent's open
// descriptor and never follows a link, so that nothing swapped in meanwhile
// sends a read elsewhere.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "disk_edge/folder_entries.h"

namespace fds::folder_entries {

struct folder {
  DIR* dir = nullptr;
};

void folder_closer::operator()(folder* open) const {
  if (open && open->dir) closedir(open->dir);
  delete open;
}

namespace {

entry_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return entry_kind::file;
  if (S_ISDIR(mode)) return entry_kind::folder;
  if (S_ISLNK(mode)) return entry_kind::link;
  if (S_ISFIFO(mode)) return entry_kind::pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return entry_kind::device;
  if (S_ISSOCK(mode)) return entry_kind::socket;
  return entry_kind::other;
}

error cant_list(const std::string& path, int number) {
  return error("Can't read folder " + shown(path) + ": " + std::strerror(number));
}

// The folder open as `fd`, to be listed.
open_folder adopt(int fd, const std::string& path) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int number = errno;
    close(fd);
    throw cant_list(path, number);
  }
  return open_folder(new folder{dir});
}

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() { close(fd_); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

open_folder open_top(const std::string& name) {
  // O_NONBLOCK: a pipe of that name is refused as no folder, never waited on.
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw cant_open(name, std::strerror(errno));
  return adopt(fd, name);
}

open_folder open_inside(folder& parent, const std::string& name, const std::string& path) {
  const int fd = openat(dirfd(parent.dir), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int number = errno;
    struct stat status {};
    if ((number == ELOOP || number == ENOTDIR) &&
        fstatat(dirfd(parent.dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      throw not_plain(path, kind_of(status.st_mode), true);  // it changed since it was listed
    }
    throw cant_list(path, number);
  }
  return adopt(fd, path);
}

void list(folder& open, const std::string& path, const entry_visitor& take) {
  const int fd = dirfd(open.dir);
  rewinddir(open.dir);  // a folder may be listed more than once
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(open.dir);
    if (!entry) {
      if (errno != 0) throw cant_list(path, errno);
      return;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      throw cant_list(path, errno);
    }
    const entry_kind kind = kind_of(status.st_mode);
    take(name, kind, kind == entry_kind::file ? static_cast<std::uint64_t>(status.st_size) : 0);
  }
}

void read_file(folder& open, const std::string& name, const std::string& path,
               const opened_check& accepts, std::vector<std::uint8_t>& bytes) {
  // Neither a link followed nor a pipe waited on; what it is comes from the
  // descriptor itself.
  const int fd = openat(dirfd(open.dir), name.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      accepts(entry_kind::link, 0);
      return;
    }
    throw cant_open(path, std::strerror(errno));
  }
  const descriptor held(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) throw cant_read(path, std::strerror(errno));
  const entry_kind kind = kind_of(status.st_mode);
  // Up to `room` bytes into `into`, 0 at the end.
  const auto read_on = [&](std::uint8_t* into, std::size_t room) {
    for (;;) {
      const ssize_t read_now = ::read(fd, into, room);
      if (read_now < 0 && errno == EINTR) continue;
      if (read_now < 0) throw cant_read(path, std::strerror(errno));
      return static_cast<std::size_t>(read_now);
    }
  };
  if (kind == entry_kind::file && status.st_size == 0) {
    // A size that reads 0 may hide bytes (/proc, some network file systems):
    // they are read to the end, and their count is the length.
    accepts(kind, read_to_end(read_on, bytes));
    return;
  }
  const auto size =
      kind == entry_kind::file ? static_cast<std::uint64_t>(status.st_size) : std::uint64_t{0};
  if (!accepts(kind, size)) return;
  bytes.resize(static_cast<std::size_t>(size));
  for (std::size_t got = 0; got < bytes.size();) {
    const std::size_t read_now = read_on(bytes.data() + got, bytes.size() - got);
    if (read_now == 0) throw shrank(path);
    got += read_now;
  }
}

}  // namespace fds::folder_entries
