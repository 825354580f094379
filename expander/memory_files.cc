/*
 * Serves source reads as views into the maps the caller fills and gathers the copy in a buffer.
 * The opening calls come first, since later reads of the source and of folder sides use what those
 * stored. Written and appended bytes collect in pending_ in call order and reach the public copy
 * only through finish_copy and then name_copy, so a run that stops earlier leaves copy as it was.
 */
#include "expander/memory_files.h"

#include <algorithm>
#include <sstream>

#include "common/error.h"

namespace fds {

std::uint64_t memory_files::open_source(const std::string& name) {
  source_ = read(name);
  return source_.size();
}

std::span<const std::uint8_t> memory_files::read_source(std::uint64_t offset, std::size_t length) {
  const std::span<const std::uint8_t> all = source_;
  if (offset >= all.size()) return {};
  // Clipped at the end: of 100 bytes, offset 90 and length 20 give 10. The return above keeps the
  // subtraction from wrapping.
  return all.subspan(offset, std::min<std::uint64_t>(length, all.size() - offset));
}

std::unique_ptr<byte_source> memory_files::open_existing(const std::string& name) {
  // Looked up first because read() throws for an unknown name, while here that is answered with
  // null.
  if (!readable.count(name) && !borrowed.count(name)) return nullptr;
  return std::make_unique<span_source>(read(name));
}

void memory_files::open_copy(const copy_target& copy) {
  const std::string& name = copy.name;
  if (name == copy.source) throw copy_is_source(name);
  // The list's name is refused only when a file of that name exists to be protected.
  if (name == copy.list && (readable.count(name) || borrowed.count(name))) {
    throw copy_is_list(name);
  }
  pending_.clear();
}

std::vector<std::uint8_t> memory_files::read_list(const std::string& name) {
  const std::span<const std::uint8_t> bytes = read(name);
  return {bytes.begin(), bytes.end()};
}

ignored_entries memory_files::open_folder(const std::string& name, std::int32_t) {
  const auto named = named_folders.find(name);
  if (named != named_folders.end()) {
    named_ = named->second;
    if (named_->refusal()) throw *named_->refusal();
    return named_->ignored();
  }
  const auto it = folders.find(name);
  if (it == folders.end()) throw cant_open(name);
  folder_ = &it->second;
  return {};
}

side_files memory_files::read_folder_side(std::int32_t side, const side_layout& layout,
                                          std::span<const std::uint8_t> side_bytes) {
  if (named_) return named_->read_side(side, layout, side_bytes);
  return read_side_files(*folder_, side, layout, side_bytes);
}

void memory_files::reserve_copy(std::uint64_t length) {
  pending_.reserve(static_cast<std::size_t>(length));
}

void memory_files::write_copy(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::span<std::uint8_t> memory_files::append_copy(std::size_t length) {
  pending_.resize(pending_.size() + length);
  // The span points into pending_, so it must be filled before the next write or append, which may
  // move the buffer.
  return std::span<std::uint8_t>(pending_).last(length);
}

void memory_files::finish_copy() { finished_ = true; }

void memory_files::name_copy() {
  if (finished_) copy = std::move(pending_);
}

std::span<const std::uint8_t> memory_files::read(const std::string& name) {
  // A borrowed file hides a readable one of the same name.
  if (const auto it = borrowed.find(name); it != borrowed.end()) return it->second;
  const auto it = readable.find(name);
  if (it == readable.end()) throw cant_open(name);
  return it->second;
}

run_outcome run_in_memory(const std::string& input, run_files& files) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream warnings;
  const int status = run(in, out, warnings, files);
  return {status, out.str(), warnings.str()};
}

}  // namespace fds
