// The committed file on POSIX systems: a file without a name where the file
// system takes one, its mode and owner given through its descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "disk_edge/committed_file.h"
#include "disk_edge/temporary_record.h"

namespace fds {
namespace fs = std::filesystem;
namespace {

#ifdef O_TMPFILE
// A new file without a name in `folder`, open for writing, or -1 where the
// file system takes none (errno tells why).
int open_unnamed(const fs::path& folder) {
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Gives the unnamed file open as `fd` the name `path`; false, with errno,
// when it cannot.
bool link_unnamed(int fd, const fs::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#else
int open_unnamed(const fs::path&) {
  errno = EOPNOTSUPP;
  return -1;
}

bool link_unnamed(int, const fs::path&) {
  errno = EOPNOTSUPP;
  return false;
}
#endif

}  // namespace

bool is_device_name(const fs::path&) { return false; }

std::FILE* committed_file::create() {
  const int fd = open_unnamed(folder_);
  if (fd < 0) {
    // A file system without unnamed files says so in several ways; a folder
    // that is missing or not ours is refused the same either way.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return create_temporary();
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  unnamed_ = file != nullptr;
  return file;
}

// Creates a new, empty file in the folder under a short name of its own, so
// that any name the file system takes for the final one works, and returns it
// open for writing. Only its owner may read it until it gets its final mode.
// The name is recorded for the signal handler before the file exists.
std::FILE* committed_file::create_temporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = temporary_candidate();
    const temporary_hold held;
    record_temporary(candidate.c_str());
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      record_temporary(nullptr);  // someone else's file: never ours to remove
      continue;
    }
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !file) close(fd);
    if (file) {
      temporary_path_ = candidate;
    } else {
      record_temporary(nullptr);
    }
    return file;
  }
  return nullptr;
}

// The mode of the file it replaces, or the mode a new file gets under the
// umask; and where the program may, the owner and group of the file it
// replaces.
void committed_file::give_final_mode() {
  const int fd = fileno(file_);
  struct stat old {};
  mode_t mode;
  if (stat(final_path_.c_str(), &old) == 0) {
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away: for anyone else the file keeps its
      // writer as its owner. Any other failure is one.
      if (errno != EPERM || geteuid() == 0) throw failed(errno_reason());
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // A file left at 0600 would look finished and be unreadable to others.
  if (fchmod(fd, mode) != 0) throw failed(errno_reason());
}

// A new name is given at once; an older file is replaced by a rename from a
// name of the file's own, as a named temporary file is.
bool committed_file::name_unnamed() {
  if (!link_unnamed(fileno(file_), final_path_)) {
    if (errno != EEXIST) throw failed(errno_reason());
    for (int attempt = 0; attempt < 100 && temporary_path_.empty(); ++attempt) {
      const fs::path candidate = temporary_candidate();
      record_temporary(candidate.c_str());
      if (link_unnamed(fileno(file_), candidate)) {
        temporary_path_ = candidate;
      } else {
        record_temporary(nullptr);
        if (errno != EEXIST) throw failed(errno_reason());
      }
    }
    if (temporary_path_.empty()) throw failed("no name of its own is free in its folder");
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) throw failed(errno_reason());
  return !temporary_path_.empty();
}

}  // namespace fds
