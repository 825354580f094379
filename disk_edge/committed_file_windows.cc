// The committed file on Windows: always a file of a name of its own, opened
// so that it can be removed while it is open.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>

#include "disk_edge/committed_file.h"
#include "disk_edge/file_name.h"
#include "disk_edge/temporary_record.h"

namespace fds {
namespace fs = std::filesystem;
namespace {

// The temporary file, opened so that it can be removed while it is open: a
// Ctrl-C, whose handler runs beside the run, then leaves nothing behind.
std::FILE* open_temporary(const fs::path& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The reason as errno says it, for the message.
    const DWORD failure = GetLastError();
    errno = failure == ERROR_PATH_NOT_FOUND || failure == ERROR_FILE_NOT_FOUND ? ENOENT
            : failure == ERROR_ACCESS_DENIED                                   ? EACCES
            : failure == ERROR_DISK_FULL || failure == ERROR_HANDLE_DISK_FULL  ? ENOSPC
                                                                               : EIO;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return file;
}

}  // namespace

bool is_device_name(const fs::path& path) {
  std::string stem = utf8_name(path.stem());
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

std::FILE* committed_file::create() { return create_temporary(); }

// Creates a new, empty file in the folder under a short name of its own, so
// that any name the file system takes for the final one works, and returns it
// open for writing. The name is recorded for the signal handler before the
// file exists.
std::FILE* committed_file::create_temporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = temporary_candidate();
    const temporary_hold held;
    std::error_code ignored;
    if (fs::exists(candidate, ignored)) continue;
    record_temporary(candidate.c_str());
    std::FILE* file = open_temporary(candidate);
    if (file) {
      temporary_path_ = candidate;
    } else {
      record_temporary(nullptr);
    }
    return file;
  }
  return nullptr;
}

// The permissions of the file it replaces; a new file keeps those it was
// made with.
void committed_file::give_final_mode() {
  std::error_code ec;
  const fs::file_status old = fs::status(final_path_, ec);
  if (fs::exists(old)) fs::permissions(temporary_path_, old.permissions(), ec);
}

// Never unnamed here.
bool committed_file::name_unnamed() { return true; }

}  // namespace fds
