#include "disk_edge/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/error.h"
#include "disk_edge/file_name.h"

namespace fds {
namespace fs = std::filesystem;

std::vector<std::uint8_t> read_whole_file(const std::string& name, size_limit limit) {
  std::error_code ec;
  const fs::path path = file_path(name);
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) throw cant_open(name, std::strerror(EISDIR));
  const bool regular = fs::is_regular_file(status);
  std::uintmax_t size = 0;
  if (regular) {
    size = fs::file_size(path, ec);
    if (!ec && size > limit.bytes) throw too_large(name, limit.text);
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(path, "rb"), &std::fclose);
  if (!file) throw cant_open(name, std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  // One read for a regular file; a pipe, or a file that grows, in pieces.
  std::size_t piece = regular && size > 0 ? static_cast<std::size_t>(size) : std::size_t{1} << 16;
  for (;;) {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + piece);
    const std::size_t got = std::fread(bytes.data() + old_size, 1, piece, file.get());
    bytes.resize(old_size + got);
    if (bytes.size() > limit.bytes) throw too_large(name, limit.text);
    if (got < piece) break;
    // A file read whole at the size it had ends here, most likely: a byte
    // more says whether it grew, without room made for more first.
    if (old_size == 0 && regular) {
      const int next = std::fgetc(file.get());
      if (next == EOF) break;
      std::ungetc(next, file.get());
    }
    piece = std::size_t{1} << 16;
  }
  if (std::ferror(file.get())) throw cant_read(name, std::strerror(errno));
  return bytes;
}

}  // namespace fds
