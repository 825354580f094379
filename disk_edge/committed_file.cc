// The steps of a committed file that every platform takes alike.
#include "disk_edge/committed_file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/link_rule.h"
#include "disk_edge/piece_writes.h"
#include "disk_edge/temporary_record.h"

#ifndef EDQUOT
#define EDQUOT ENOSPC  // no quotas to say so
#endif

namespace fds {

namespace fs = std::filesystem;

committed_file::committed_file(std::string name, const fs::path& target, std::string_view what)
    : name_(std::move(name)) {
  // Why no file can be made under the name, as the system words it.
  const auto unopened = [this, what](int error_number) {
    return cant_open(name_, std::strerror(error_number)).about(std::string(what));
  };
  final_path_ = link_target(target, what);
  if (final_path_.empty()) throw unopened(ELOOP);
  std::error_code ec;
  if (fs::exists(fs::status(final_path_, ec))) {
    // Replacing a file the user may not write to would sidestep its
    // permissions; opening it for appending tests them and changes nothing.
    std::FILE* probe = open_file(final_path_, "ab");
    if (!probe) throw unopened(errno);
    std::fclose(probe);
  }
  folder_ = final_path_.parent_path();
  if (folder_.empty()) folder_ = ".";
  file_ = create();
  if (!file_) {
    // A full disk or quota is a failure to write, with its reason.
    if (errno == ENOSPC || errno == EDQUOT)
      throw error("Can't write file " + shown(name_) + ": " + errno_reason());
    throw unopened(errno);
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the writer gathers the bytes
}

committed_file::~committed_file() { discard(); }

void committed_file::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_path_.empty()) {
    std::error_code ignored;
    const temporary_hold held;
    fs::remove(temporary_path_, ignored);
    temporary_path_.clear();
    record_temporary(nullptr);
  }
}

error committed_file::failed(const std::string& reason) {
  discard();
  return error("Can't write file " + shown(name_) + ": " + reason);
}

// A short name of the file's own in its folder, new each time.
fs::path committed_file::temporary_candidate() const {
  static std::random_device random;
  return folder_ / (".expander-" + hex_text(random()) + ".tmp");
}

void committed_file::write(byte_pieces pieces) {
  if (!write_pieces(file_, pieces)) throw failed(errno_reason());
}

void committed_file::finish() {
  if (std::fflush(file_) != 0) throw failed(errno_reason());
  give_final_mode();
  if (unnamed_) return;  // it stays open until it has its name
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) throw failed(errno_reason());
}

void committed_file::commit() {
  const temporary_hold held;
  if (unnamed_ && !name_unnamed()) return;
  std::error_code ec;
  fs::rename(temporary_path_, final_path_, ec);
  if (ec) throw failed(ec.message());
  temporary_path_.clear();
  record_temporary(nullptr);
}

}  // namespace fds
