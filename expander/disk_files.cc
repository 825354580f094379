#include "expander/disk_files.h"

#include <filesystem>
#include <initializer_list>

#include "common/shown_text.h"
#include "disk_edge/committed_file.h"
#include "disk_edge/file_name.h"
#include "disk_edge/link_rule.h"
#include "disk_edge/whole_file.h"
#include "disk_format/disk_layout.h"
#include "disk_format/side_rewriter.h"

namespace fds {
namespace fs = std::filesystem;

disk_files::disk_files() = default;

disk_files::~disk_files() { discard(); }

void disk_files::discard() {
  writer_.reset();
  copy_.reset();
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
    return nullptr;  // a link the writer refuses to follow is not followed here either
  }
  // Only a regular file is opened: opening a pipe would wait for, or cut
  // short, whoever writes to it.
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(fs::status(path, ec)) || is_device_name(path)) {
    return nullptr;
  }
  return look_at_regular_file(name, path);
}

void disk_files::open_copy(const copy_target& copy) {
  const expanded_from original{*source_, copy.expanded_from};
  // Without a kind, any file is replaced: the dialogue takes the names as
  // they are answered.
  const replaced_only_by_kind kind =
      copy.only_over_an_image
          ? replaced_only_by_kind{"COPY", "disk image", is_disk_image, over_a_qd::refused}
          : replaced_only_by_kind{};
  copy_.emplace(copy.name, "the copy",
                std::initializer_list<named_input>{{"the source image", copy.source},
                                                   {"the expansion list", copy.list}},
                kind, output_rules{device_writing::once_complete, &original});
  writer_.emplace(*copy_);
}

void disk_files::write_copy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (source_->holds(bytes) || lies_within(bytes, kZeroSide)) {
    writer_->add_lasting(bytes);
  } else {
    writer_->add_copied(bytes);
  }
}

std::span<std::uint8_t> disk_files::append_copy(std::size_t length) {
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
  writer_->finish();
  copy_->finish();
}

void disk_files::name_copy() {
  if (copy_) copy_->commit();
}

}  // namespace fds
