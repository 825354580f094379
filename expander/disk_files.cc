#include "expander/disk_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/link_rule.h"
#include "disk_edge/piece_writes.h"
#include "disk_edge/whole_file.h"
#include "disk_format/side_rewriter.h"

namespace fds {
namespace fs = std::filesystem;
namespace {

// The same file, by whatever path or link.
bool same_file(const fs::path& a, const std::string& b) {
  std::error_code ec;
  return !b.empty() && fs::equivalent(a, file_path(b), ec) && !ec;
}

}  // namespace

// A device or a pipe, opened under the copy's name and written as it is.
class disk_files::direct_output {
 public:
  direct_output(std::string name, std::FILE* file) : name_(std::move(name)), file_(file) {}
  ~direct_output() { close(); }
  direct_output(const direct_output&) = delete;
  direct_output& operator=(const direct_output&) = delete;

  // Writes all of `bytes` and closes; throws "Can't write file NAME: REASON".
  void write_all(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> pieces[] = {bytes};
    if (!write_pieces(file_, pieces)) throw failed(errno_reason());
    if (std::fflush(file_) != 0) throw failed(errno_reason());
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) throw failed(errno_reason());
  }

 private:
  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  error failed(const std::string& reason) {
    close();
    return error("Can't write file " + shown(name_) + ": " + reason);
  }

  std::string name_;
  std::FILE* file_;
};

disk_files::disk_files() = default;

disk_files::~disk_files() { discard(); }

void disk_files::discard() {
  writer_.reset();
  copy_.reset();
  direct_.reset();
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
  if (writer_ && !source_->covers(offset, length)) writer_->flush();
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
  try {
    return files_folder_->read_side(side, layout, side_bytes);
  } catch (const error& failure) {
    throw failure.about("the folder");  // a .bin that cannot be opened, with the reason
  }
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
  return look_at_regular_file(name, path);
}

std::string disk_files::why_unreadable(const std::string& name) {
  try {
    return fds::why_unreadable(link_target(file_path(name), "the copy"));
  } catch (const error&) {
    return "";  // a link open_copy refuses, it refuses there
  }
}

void disk_files::open_copy(const std::string& name, const std::string& source_name,
                           const std::string& list_name) {
  std::error_code ec;
  const fs::path target = file_path(name);
  // A link another user planted is refused before anything follows it.
  link_target(target, "the copy");
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (exists && same_file(target, source_name)) throw copy_is_source(name);
  if (exists && same_file(target, list_name)) throw copy_is_list(name);
  if (exists && fs::is_directory(status)) {
    throw cant_open(name, std::strerror(EISDIR)).about("the copy");
  }
  if ((exists && !fs::is_regular_file(status)) || is_device_name(target)) {
    // A device or a pipe cannot be replaced by a rename; it is written as it is.
    std::FILE* file = open_file(target, "wb");
    if (!file) throw cant_open(name, errno_reason()).about("the copy");
    direct_ = std::make_unique<direct_output>(name, file);
    return;
  }
  // A link, live or dangling, is written through to the file it names.
  copy_.emplace(name, target, "the copy");
  writer_.emplace(*copy_);
}

void disk_files::write_copy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (direct_) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return;
  }
  if (source_->holds(bytes) || lies_within(bytes, kZeroSide)) {
    writer_->add_lasting(bytes);
  } else {
    writer_->add_copied(bytes);
  }
}

std::span<std::uint8_t> disk_files::append_copy(std::size_t length) {
  if (direct_) {
    held_.resize(held_.size() + length);
    return std::span<std::uint8_t>(held_).last(length);
  }
  return writer_->append(length);
}

void disk_files::finish_copy() {
  // A copy of a source someone wrote to meanwhile is a copy of neither what
  // was there nor what is: it never takes the copy's name.
  if (source_ && source_->changed()) {
    discard();
    throw error("Source image " + shown(source_->name()) +
                " changed during the run (its size or modification time); no copy is written");
  }
  if (direct_) {
    direct_->write_all(held_);
    return;
  }
  writer_->finish();
  copy_->finish();
}

void disk_files::name_copy() {
  if (copy_) copy_->commit();
}

}  // namespace fds
