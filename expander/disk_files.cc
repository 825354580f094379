#include "expander/disk_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "common/file_name.h"
#include "common/hex.h"
#include "common/link_rule.h"
#include "common/shown_text.h"
#include "common/whole_file.h"
#include "disk_format/side_rewriter.h"
#include "expander/interrupts.h"

#ifndef EDQUOT
#define EDQUOT ENOSPC  // no quotas to say so
#endif

namespace fds {
namespace fs = std::filesystem;
namespace {

// The copy goes out in pieces of this many bytes, each at an offset that is a
// multiple of it: whole pages, which the file system takes much faster than
// the 65500 bytes of a side.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;
// Sides built in place gather in a buffer of this many bytes.
constexpr std::size_t kKeptBytes = std::size_t{1} << 18;
// A page of the file system: writes start and end on a multiple of it.
constexpr std::size_t kPage = 4096;
// At most this many pieces go out in one write.
constexpr std::size_t kMostPieces = 512;

std::string last_error() { return std::strerror(errno); }

int close_file(std::FILE* file) { return file ? std::fclose(file) : 0; }

#ifdef _WIN32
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
#endif

// A short name of the copy's own in `folder`, new each time.
fs::path temporary_candidate(const fs::path& folder) {
  static std::random_device random;
  return folder / (".expander-" + hex_text(random()) + ".tmp");
}

// Creates a new, empty file in `folder` under a short name of its own, so
// that any name the file system takes for the copy works, and returns it open
// for writing. Only its owner may read it until it gets its final mode. The
// name is recorded for the signal handlers before the file exists.
std::FILE* create_temporary(const fs::path& folder, fs::path* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = temporary_candidate(folder);
    const interrupts::hold held;
#ifdef _WIN32
    std::error_code ignored;
    if (fs::exists(candidate, ignored)) continue;
    interrupts::set_temporary(candidate.c_str());
    std::FILE* file = open_temporary(candidate);
#else
    interrupts::set_temporary(candidate.c_str());
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      interrupts::set_temporary(nullptr);  // someone else's file: never ours to remove
      continue;
    }
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !file) close(fd);
#endif
    if (file) {
      *path = candidate;
    } else {
      interrupts::set_temporary(nullptr);
    }
    return file;
  }
  return nullptr;
}

#ifdef O_TMPFILE
// A new file without a name in `folder`, open for writing, or null where the
// file system takes none (errno tells why).
std::FILE* create_unnamed(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}
#endif

// The same file, by whatever path or link.
bool same_file(const fs::path& a, const std::string& b) {
  std::error_code ec;
  return !b.empty() && fs::equivalent(a, file_path(b), ec) && !ec;
}

// True for the names Windows keeps for its devices (NUL, CON, COM1, ...),
// whatever the folder or extension; they are never files on disk there.
bool is_device_name([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
  std::string stem = utf8_name(path.stem());
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
#else
  return false;
#endif
}

// A regular file opened to look at a few of its bytes, read as they are
// asked for.
class looked_at_file : public byte_source {
 public:
#ifdef _WIN32
  using handle = std::FILE*;
#else
  using handle = int;
#endif
  looked_at_file(std::string name, handle file, std::uint64_t size)
      : name_(std::move(name)), file_(file), size_(size) {}
  ~looked_at_file() override {
#ifdef _WIN32
    std::fclose(file_);
#else
    close(file_);
#endif
  }
  looked_at_file(const looked_at_file&) = delete;
  looked_at_file& operator=(const looked_at_file&) = delete;

  std::uint64_t size() const override { return size_; }
  std::span<const std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
    if (offset >= size_) return {};
    bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset)));
    std::size_t got = 0;
    while (got < bytes_.size()) {
#ifdef _WIN32
      if (_fseeki64(file_, static_cast<long long>(offset + got), SEEK_SET) != 0) {
        throw cant_read(name_, last_error());
      }
      const std::size_t read = std::fread(bytes_.data() + got, 1, bytes_.size() - got, file_);
      if (read == 0 && std::ferror(file_)) throw cant_read(name_, last_error());
#else
      const ssize_t read =
          pread(file_, bytes_.data() + got, bytes_.size() - got, static_cast<off_t>(offset + got));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) throw cant_read(name_, last_error());
#endif
      if (read == 0) break;  // it shrank: what is there is what it holds
      got += static_cast<std::size_t>(read);
    }
    return std::span<const std::uint8_t>(bytes_).first(got);
  }

 private:
  std::string name_;
  handle file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

disk_files::disk_files() : copy_(nullptr, &close_file) {}

disk_files::~disk_files() { discard(); }

void disk_files::discard() {
  copy_.reset();
  if (!temporary_path_.empty()) {
    std::error_code ignored;
    const interrupts::hold held;
    fs::remove(temporary_path_, ignored);
    temporary_path_.clear();
    interrupts::set_temporary(nullptr);
  }
}

std::uint64_t disk_files::open_source(const std::string& name) {
  try {
    source_.emplace(name, kLargestHeldImage);
  } catch (const error& failure) {
    throw failure.about("the source image");
  }
  return source_->size();
}

std::span<const std::uint8_t> disk_files::read_source(std::uint64_t offset, std::size_t length) {
  // Pieces of the window still to be written must go before it moves.
  if (!direct_ && !source_->covers(offset, length)) flush_pending();
  return source_->read(offset, length);
}

std::vector<std::uint8_t> disk_files::read_list(const std::string& name) {
  try {
    return read_whole_file(name, kLargestList);
  } catch (const error& failure) {
    throw failure.about("the list");
  }
}

ignored_entries disk_files::open_folder(const std::string& name, std::int32_t side_count) {
  try {
    files_folder_.emplace(name, side_count);
  } catch (const error& failure) {
    throw failure.about("the folder");
  }
  if (files_folder_->refusal()) throw *files_folder_->refusal();
  return files_folder_->ignored();
}

side_files disk_files::read_folder_side(std::int32_t side, const side_layout& layout,
                                        std::span<const std::uint8_t> side_bytes) {
  return files_folder_->read_side(side, layout, side_bytes);
}

std::unique_ptr<byte_source> disk_files::open_existing(const std::string& name) {
  fs::path path;
  try {
    path = link_target(file_path(name), "the copy");
  } catch (const error&) {
    return nullptr;  // a link open_copy refuses to follow is not followed here either
  }
  // Only a regular file is opened: opening a pipe would wait for, or cut
  // short, whoever writes to it.
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(fs::status(path, ec)) || is_device_name(path)) {
    return nullptr;
  }
#ifdef _WIN32
  std::FILE* file = open_file(path, "rb");
  if (!file) return nullptr;
  struct _stat64 status {};
  if (_fstat64(_fileno(file), &status) != 0 || !(status.st_mode & _S_IFREG)) {
    std::fclose(file);
    return nullptr;
  }
#else
  // Not blocking, in case it became a pipe meanwhile.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return nullptr;
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(file);
    return nullptr;
  }
#endif
  return std::make_unique<looked_at_file>(name, file, static_cast<std::uint64_t>(status.st_size));
}

void disk_files::open_copy(const std::string& name, const std::string& source_name,
                           const std::string& list_name) {
  copy_name_ = name;
  // Why no copy can be made under the name, as the system words it.
  const auto unopened = [&name](int error_number) {
    return cant_open(name, std::strerror(error_number)).about("the copy");
  };
  std::error_code ec;
  const fs::path target = file_path(name);
  // A link another user planted is refused before anything follows it.
  const fs::path followed = link_target(target, "the copy");
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (exists && same_file(target, source_name)) throw copy_is_source(name);
  if (exists && same_file(target, list_name)) throw copy_is_list(name);
  if (exists && fs::is_directory(status)) throw unopened(EISDIR);

  final_path_ = target;
  if ((exists && !fs::is_regular_file(status)) || is_device_name(target)) {
    // A device or a pipe cannot be replaced by a rename; it is written as it is.
    copy_.reset(open_file(target, "wb"));
    if (!copy_) throw unopened(errno);
    direct_ = true;
    return;
  }

  // A link, live or dangling, is written through to the file it names.
  final_path_ = followed;
  if (final_path_.empty()) throw unopened(ELOOP);
  if (exists) {
    // Replacing a file the user may not write to would sidestep its
    // permissions; opening it for appending tests them and changes nothing.
    std::FILE* probe = open_file(final_path_, "ab");
    if (!probe) throw unopened(errno);
    std::fclose(probe);
  }
  fs::path folder = final_path_.parent_path();
  if (folder.empty()) folder = ".";
  folder_ = folder;
#ifdef O_TMPFILE
  copy_.reset(create_unnamed(folder));
  unnamed_ = copy_ != nullptr;
  // A file system without unnamed files says so in several ways; a folder
  // that is missing or not ours is refused the same either way.
  if (!copy_ && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    copy_.reset(create_temporary(folder, &temporary_path_));
  }
#else
  copy_.reset(create_temporary(folder, &temporary_path_));
#endif
  if (!copy_) {
    // A full disk or quota is a failure to write, with its reason.
    if (errno == ENOSPC || errno == EDQUOT)
      throw error("Can't write file " + shown(name) + ": " + last_error());
    throw unopened(errno);
  }
  std::setvbuf(copy_.get(), nullptr, _IONBF, 0);  // pieces_ is the buffer
}

error disk_files::write_failed(const std::string& reason) {
  discard();
  return error("Can't write file " + shown(copy_name_) + ": " + reason);
}

// Writes what is pending; unless `whole`, the bytes behind the last page
// boundary of the copy are held back for the next write, so that every write
// but the last starts and ends on a page boundary, which the file system
// takes much faster.
void disk_files::flush_pending(bool whole) {
  if (pieces_.empty()) return;
  const std::size_t held_back =
      whole ? 0 : static_cast<std::size_t>((written_ + pending_length_) % kPage);
  std::array<std::uint8_t, kPage> tail;
  for (std::size_t left = held_back; left > 0;) {
    std::span<const std::uint8_t>& last = pieces_.back();
    const std::size_t take = std::min(left, last.size());
    std::copy(last.end() - static_cast<std::ptrdiff_t>(take), last.end(),
              tail.begin() + static_cast<std::ptrdiff_t>(left - take));
    last = last.first(last.size() - take);
    if (last.empty()) pieces_.pop_back();
    left -= take;
  }
#ifdef _WIN32
  for (const std::span<const std::uint8_t> piece : pieces_) {
    if (std::fwrite(piece.data(), 1, piece.size(), copy_.get()) != piece.size()) {
      throw write_failed(last_error());
    }
  }
#else
  std::vector<iovec> vectors;
  vectors.reserve(pieces_.size());
  for (const std::span<const std::uint8_t> piece : pieces_) {
    vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  }
  const int fd = fileno(copy_.get());
  std::size_t first = 0;
  while (first < vectors.size()) {
    const ssize_t wrote =
        writev(fd, vectors.data() + first, static_cast<int>(vectors.size() - first));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) throw write_failed(last_error());
    // A short write: skip what went out, go on with the rest.
    auto left = static_cast<std::size_t>(wrote);
    while (first < vectors.size() && left >= vectors[first].iov_len) {
      left -= vectors[first++].iov_len;
    }
    if (left > 0) {
      vectors[first].iov_base = static_cast<std::uint8_t*>(vectors[first].iov_base) + left;
      vectors[first].iov_len -= left;
    }
  }
#endif
  written_ += pending_length_ - held_back;
  pieces_.clear();
  kept_length_ = 0;
  pending_length_ = held_back;
  if (held_back > 0) {
    tail_.resize(kPage);
    std::copy_n(tail.begin(), held_back, tail_.begin());
    pieces_.push_back(std::span<const std::uint8_t>(tail_).first(held_back));
  }
}

void disk_files::write_copy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (direct_) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return;
  }
#ifndef _WIN32
  const bool lasting = source_->holds(bytes) || lies_within(bytes, kZeroSide);
#else
  const bool lasting = false;
#endif
  if (lasting) {
    pieces_.push_back(bytes);
    pending_length_ += bytes.size();
  } else {
    const std::span<std::uint8_t> kept = keep(bytes.size());
    std::copy(bytes.begin(), bytes.end(), kept.begin());
  }
  if (pending_length_ >= kWritePiece || pieces_.size() >= kMostPieces) flush_pending();
}

std::span<std::uint8_t> disk_files::append_copy(std::size_t length) {
  if (direct_) {
    held_.resize(held_.size() + length);
    return std::span<std::uint8_t>(held_).last(length);
  }
  // What went before goes out first, when there is enough of it; these bytes
  // go with the next write, once they are filled.
  if (pending_length_ >= kWritePiece || pieces_.size() >= kMostPieces) flush_pending();
  return keep(length);
}

// Room for `length` more bytes in kept_, as the next piece of the copy. The
// bytes of kept_ must not move while pieces point into them.
std::span<std::uint8_t> disk_files::keep(std::size_t length) {
  if (kept_length_ + length > kept_capacity_) {
    flush_pending();
    if (length > kept_capacity_) {
      kept_capacity_ = std::max(kKeptBytes, length);
      kept_ = std::make_unique_for_overwrite<std::uint8_t[]>(kept_capacity_);
    }
  }
  const std::span<std::uint8_t> kept(kept_.get() + kept_length_, length);
  kept_length_ += length;
  // Next to the piece kept before it, it is one piece with it.
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == kept.data()) {
    pieces_.back() =
        std::span<const std::uint8_t>(pieces_.back().data(), pieces_.back().size() + length);
  } else {
    pieces_.push_back(kept);
  }
  pending_length_ += length;
  return kept;
}

void disk_files::finish_copy() {
  // A copy of a source someone wrote to meanwhile is a copy of neither what
  // was there nor what is: it never takes the copy's name.
  if (source_ && source_->changed()) {
    discard();
    throw error("Source image " + shown(source_->name()) +
                " changed during the run (its size or modification time); no copy is written");
  }
  if (direct_) pieces_.push_back(held_);
  flush_pending(true);
  if (std::fflush(copy_.get()) != 0) throw write_failed(last_error());
  if (direct_) {
    const int closed = std::fclose(copy_.release());
    if (closed != 0) throw write_failed(last_error());
    return;
  }
  give_final_mode();
  if (unnamed_) return;  // it stays open until it has its name
  const int closed = std::fclose(copy_.release());
  if (closed != 0) throw write_failed(last_error());
}

void disk_files::name_copy() {
  if (direct_) return;
  const interrupts::hold held;
  std::error_code ec;
#ifdef O_TMPFILE
  if (unnamed_) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(copy_.get()));
    // A new name is given at once; an older file is replaced by a rename from
    // a name of the copy's own, as a named temporary file is.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final_path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno != EEXIST) throw write_failed(last_error());
      for (int attempt = 0; attempt < 100 && temporary_path_.empty(); ++attempt) {
        const fs::path candidate = temporary_candidate(folder_);
        interrupts::set_temporary(candidate.c_str());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temporary_path_ = candidate;
        } else {
          interrupts::set_temporary(nullptr);
          if (errno != EEXIST) throw write_failed(last_error());
        }
      }
      if (temporary_path_.empty()) throw write_failed("no name of its own is free in its folder");
    }
    const int closed = std::fclose(copy_.release());
    if (closed != 0) throw write_failed(last_error());
    if (temporary_path_.empty()) return;
  }
#endif
  fs::rename(temporary_path_, final_path_, ec);
  if (ec) throw write_failed(ec.message());
  temporary_path_.clear();
  interrupts::set_temporary(nullptr);
}

// The mode of the file it replaces, or the mode a new file gets under the
// umask; and where the run may, the owner and group of the file it replaces.
void disk_files::give_final_mode() {
#ifdef _WIN32
  std::error_code ec;
  const fs::file_status old = fs::status(final_path_, ec);
  if (fs::exists(old)) fs::permissions(temporary_path_, old.permissions(), ec);
#else
  const int fd = fileno(copy_.get());
  struct stat old {};
  mode_t mode;
  if (stat(final_path_.c_str(), &old) == 0) {
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away: for anyone else the copy keeps its
      // runner as its owner. Any other failure is one.
      if (errno != EPERM || geteuid() == 0) throw write_failed(last_error());
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // A copy left at 0600 would look finished and be unreadable to others.
  if (fchmod(fd, mode) != 0) throw write_failed(last_error());
#endif
}

}  // namespace fds
