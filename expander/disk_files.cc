#include "expander/disk_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "expander/messages.h"

namespace expander {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kLargestImage = 0xFFFFFFFF;

std::string last_error() { return std::strerror(errno); }

// Creates a new, empty file next to `target` that no other file had the name
// of, and returns it open for writing.
std::FILE* create_temporary(const fs::path& target, fs::path* path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".";  // built up piece by piece: GCC 12 misjudges "." + string
    suffix += hex(static_cast<std::uint32_t>(random()));
    suffix += ".tmp";
    fs::path candidate = target;
    candidate += suffix;
#ifdef _WIN32
    std::error_code ignored;
    if (fs::exists(candidate, ignored)) continue;
    std::FILE* file = std::fopen(candidate.string().c_str(), "wb");
#else
    std::FILE* file = std::fopen(candidate.c_str(), "wbx");
    if (!file && errno == EEXIST) continue;
#endif
    if (file) *path = candidate;
    return file;
  }
  return nullptr;
}

// True for the names Windows keeps for its devices (NUL, CON, COM1, ...),
// whatever the folder or extension; they are never files on disk there.
bool is_device_name([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
  std::string stem = path.stem().string();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
#else
  return false;
#endif
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& name) {
  std::error_code ignored;
  if (fs::is_directory(name, ignored)) throw cant_open(name);
  std::ifstream file(name, std::ios::binary);
  if (!file) throw cant_open(name);
  std::vector<std::uint8_t> bytes;
  // One allocation for a regular file; a pipe or a file that grows is read on
  // in chunks.
  const std::uintmax_t size = fs::file_size(name, ignored);
  if (!ignored && size <= kLargestImage) bytes.reserve(static_cast<std::size_t>(size));
  std::size_t chunk = bytes.capacity() > 0 ? bytes.capacity() : std::size_t{1} << 20;
  for (;;) {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + chunk);
    file.read(reinterpret_cast<char*>(bytes.data() + old_size),
              static_cast<std::streamsize>(chunk));
    bytes.resize(old_size + static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kLargestImage) throw error("File " + name + " is too large: over 4 GiB");
    if (!file || file.peek() == std::ifstream::traits_type::eof()) break;
    chunk = std::size_t{1} << 20;
  }
  if (file.bad()) throw cant_open(name);
  return bytes;
}

disk_files::~disk_files() { discard(); }

void disk_files::discard() {
  if (copy_) std::fclose(copy_);
  copy_ = nullptr;
  if (!temporary_path_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_path_, ignored);
    temporary_path_.clear();
  }
}

std::vector<std::uint8_t> disk_files::read_source(const std::string& name) {
  return read_whole_file(name);
}

std::vector<std::uint8_t> disk_files::read_list(const std::string& name) {
  return read_whole_file(name);
}

void disk_files::open_copy(const std::string& name, const std::string& source_name) {
  copy_name_ = name;
  std::error_code ec;
  const fs::path target(name);
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (exists && fs::equivalent(target, fs::path(source_name), ec)) {
    throw error("Can't write the copy over the source image: " + name +
                " is the source image itself");
  }
  if (exists && fs::is_directory(status)) throw cant_open(name);

  if ((exists && !fs::is_regular_file(status)) || is_device_name(target)) {
    // A device or a pipe cannot be replaced by a rename; it is written as it is.
    copy_ = std::fopen(name.c_str(), "wb");
    if (!copy_) throw cant_open(name);
    final_path_ = target;
    return;
  }

  final_path_ = target;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    final_path_ = fs::weakly_canonical(target, ec);
    if (ec) throw cant_open(name);
  }
  if (exists) {
    // Replacing a file the user may not write to would sidestep its
    // permissions; opening it for appending tests them and changes nothing.
    std::ofstream probe(final_path_, std::ios::binary | std::ios::app);
    if (!probe) throw cant_open(name);
  }
  copy_ = create_temporary(final_path_, &temporary_path_);
  if (!copy_) throw cant_open(name);
  // Sides are handed over one by one; the file system takes larger pieces
  // faster.
  std::setvbuf(copy_, nullptr, _IOFBF, std::size_t{1} << 20);
}

error disk_files::write_failed(const std::string& reason) {
  discard();
  return error("Can't write file " + copy_name_ + ": " + reason);
}

void disk_files::write_copy(std::span<const std::uint8_t> bytes) {
  if (temporary_path_.empty()) {
    held_back_.insert(held_back_.end(), bytes.begin(), bytes.end());
  } else if (std::fwrite(bytes.data(), 1, bytes.size(), copy_) != bytes.size()) {
    throw write_failed(last_error());
  }
}

void disk_files::finish_copy() {
  if (!held_back_.empty() &&
      std::fwrite(held_back_.data(), 1, held_back_.size(), copy_) != held_back_.size()) {
    throw write_failed(last_error());
  }
  if (std::fflush(copy_) != 0) throw write_failed(last_error());
  const int closed = std::fclose(copy_);
  copy_ = nullptr;
  if (closed != 0) throw write_failed(last_error());
  if (temporary_path_.empty()) return;

  std::error_code ec;
  const fs::file_status old = fs::status(final_path_, ec);
  if (fs::exists(old)) fs::permissions(temporary_path_, old.permissions(), ec);
  fs::rename(temporary_path_, final_path_, ec);
  if (ec) throw write_failed(ec.message());
  temporary_path_.clear();
}

}  // namespace expander
