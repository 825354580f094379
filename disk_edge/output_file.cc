/*
 * Settles in the constructor which of two routes the output takes, then sends its pieces down that
 * one. A new or regular file goes through file_; a device or a pipe goes through direct_file_, at
 * once or out of held_ when finish() runs. The calls come in the order write(), finish(),
 * commit(), the last two made together by commit(last_check). As bytes pass, write() may keep the
 * first of them and counts them all, from which finish() judges an output that replaces a .qd.
 */
#include "disk_edge/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/error.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/image_file.h"
#include "disk_edge/link_rule.h"
#include "disk_edge/piece_writes.h"
#include "disk_format/file_table.h"
#include "disk_format/qd_image.h"

namespace fds {
namespace fs = std::filesystem;

output_file::output_file(const std::string& name, const char* what,
                         std::initializer_list<named_input> inputs, replaced_only_by_kind kind,
                         output_rules rules)
    : output_file(name, what, std::span<const named_input>(inputs.begin(), inputs.size()), kind,
                  rules) {}

output_file::output_file(const std::string& name, const char* what,
                         std::span<const named_input> inputs, replaced_only_by_kind kind,
                         output_rules rules)
    : name_(checked_name(name)), what_(what), label_(kind.label), device_(rules.device) {
  const fs::path path = file_path(name);
  // A link another user planted is refused before anything follows it.
  const fs::path target = link_target(path, what);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    for (const named_input& in : inputs) {
      // Compares the files, not the spellings of their names, so an input reached by a link or
      // another path is caught.
      if (!in.name.empty() && fs::equivalent(path, file_path(in.name), ec) && !ec) {
        throw output_is_input(what, in.role, name);
      }
    }
    // Must come before the next test, which would take a folder for a device, as it is no regular
    // file.
    if (fs::is_directory(status)) throw cant_open(name, std::strerror(EISDIR)).about(what);
  }
  if ((fs::exists(status) && !fs::is_regular_file(status)) || is_device_name(path)) {
    // A device or a pipe cannot be replaced by a rename; it is written as it is.
    direct_ = true;
    if (device_ == device_writing::once_complete) open_direct();
    return;
  }
  if (fs::exists(status)) {
    if (kind.of_kind) {
      if (const std::string reason = why_unreadable(target); !reason.empty()) {
        throw not_replacing(kind.label, name, kind.kind, reason);
      }
    }
    const std::unique_ptr<byte_source> existing =
        kind.of_kind || rules.original ? look_at_regular_file(name, target) : nullptr;
    if (kind.of_kind && existing && existing->size() > 0) {
      // A .qd under as_of_kind is left to of_kind like any other file; under only_by_a_qd it skips
      // of_kind, and finish() decides.
      if (kind.qd != over_a_qd::as_of_kind && looks_like_qd(*existing)) {
        if (kind.qd == over_a_qd::refused) throw qd_not_replaced(kind.label, name);
        over_qd_ = true;  // told once the output is written
      } else if (!kind.of_kind(*existing)) {
        throw not_replacing(kind.label, name, kind.kind);
      }
    }
    // Told by the two file tables alone (the same sides, IDs and names, no
    // file smaller, one at least larger), so that an older output, whose
    // table is the new one's, is replaced as before.
    if (rules.original && existing && table_extends(rules.original->image, *existing)) {
      throw rules.original->refusal();
    }
  }
  file_.emplace(name, path, what);
}

output_file::~output_file() = default;

void output_file::write(std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> pieces[] = {bytes};
  write(pieces);
}

void output_file::write(byte_pieces pieces) {
  for (const std::span<const std::uint8_t> piece : pieces) {
    if (over_qd_ && head_.size() < kQdLookLength) {
      // With 10 bytes still wanted, a piece of 25 gives its first 10 and later pieces none.
      const std::size_t taken = std::min(piece.size(), kQdLookLength - head_.size());
      head_.insert(head_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    length_ += piece.size();
  }
  if (!direct_) {
    file_->write(pieces);
  } else if (device_ == device_writing::once_complete) {
    for (const std::span<const std::uint8_t> piece : pieces) {
      held_.insert(held_.end(), piece.begin(), piece.end());
    }
  } else {
    write_direct(pieces);
  }
}

void output_file::finish() {
  // Set only on the route through file_, so a throw here comes before commit() has replaced the
  // older .qd.
  if (over_qd_) {
    // Its first bytes, standing for the whole of its length.
    struct written_head : span_source {
      written_head(std::span<const std::uint8_t> head, std::uint64_t length)
          : span_source(head), length(length) {}
      std::uint64_t size() const override { return length; }
      std::uint64_t length;
    } written(head_, length_);
    if (!looks_like_qd(written)) throw qd_not_replaced(label_, name_);
  }
  if (!direct_) {
    file_->finish();
  } else if (device_ == device_writing::once_complete) {
    const std::span<const std::uint8_t> pieces[] = {held_};
    write_direct(pieces);
    if (std::fflush(direct_file_.get()) != 0) throw write_failed();
    // A write that stdio buffered may fail only at the flush or the close, so both are checked.
    // release() gives up the FILE first, or the deleter would close it again.
    if (std::fclose(direct_file_.release()) != 0) throw write_failed();
  }
}

void output_file::commit() {
  if (!direct_) {
    file_->commit();
    return;
  }
  // finish() has left direct_file_ empty, so going on would open the device a second time.
  if (device_ == device_writing::once_complete) return;  // written by finish()
  // An empty output still opens the device or pipe, as a copy would.
  if (!direct_file_) open_direct();
  if (std::fflush(direct_file_.get()) != 0) throw write_failed();
}

void output_file::commit(const std::function<void()>& last_check) {
  finish();
  if (last_check) last_check();
  commit();
}

void output_file::open_direct() {
  direct_file_.reset(open_file(file_path(name_), "wb"));
  if (!direct_file_) throw cant_open(name_, errno_reason()).about(what_);
}

void output_file::write_direct(byte_pieces pieces) {
  if (!direct_file_) open_direct();
  if (!write_pieces(direct_file_.get(), pieces)) throw write_failed();
  // Counted once the whole batch is written: pieces of 100 and 200 bytes add 300, or nothing after
  // a failure.
  for (const std::span<const std::uint8_t> piece : pieces) sent_ += piece.size();
}

// Takes its reason from errno, so it is called straight after the call that failed.
error output_file::write_failed() const {
  return error("Can't write file " + shown(name_) + ": " + errno_reason());
}

}  // namespace fds
