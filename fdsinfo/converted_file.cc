#include "fdsinfo/converted_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "common/error.h"
#include "common/file_name.h"
#include "common/link_rule.h"
#include "common/piece_writes.h"
#include "common/shown_text.h"

namespace fds {
namespace fs = std::filesystem;

namespace {

constexpr char kWhat[] = "the converted image";

}  // namespace

converted_file::converted_file(const std::string& name, const std::string& source_name)
    : name_(name) {
  if (name.find('\0') != std::string::npos) {
    throw error("Bad file name \"" + shown(name) + "\": a file name cannot hold a NUL byte");
  }
#ifndef _WIN32
  // A file-size limit makes a write fail, with its reason, instead of ending
  // the program before it could say so.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const fs::path target = file_path(name);
  // A link another user planted is refused before anything follows it.
  link_target(target, kWhat);
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (exists && fs::equivalent(target, file_path(source_name), ec) && !ec) {
    throw error("Can't write the converted image over its source: " + shown(name) + " is " +
                shown(source_name) + " itself");
  }
  if (exists && fs::is_directory(status)) {
    throw cant_open(name, std::strerror(EISDIR)).about(kWhat);
  }
  if ((exists && !fs::is_regular_file(status)) || is_device_name(target)) {
    // A device or a pipe cannot be replaced by a rename; it is written as it is.
    direct_ = open_file(target, "wb");
    if (!direct_) throw cant_open(name, errno_reason()).about(kWhat);
    return;
  }
  file_.emplace(name, target, kWhat);
}

converted_file::~converted_file() {
  if (direct_) std::fclose(direct_);
}

void converted_file::write(std::span<const std::uint8_t> bytes) {
  if (direct_) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return;
  }
  const std::span<const std::uint8_t> pieces[] = {bytes};
  file_->write(pieces);
}

void converted_file::commit() {
  if (direct_) {
    const std::span<const std::uint8_t> pieces[] = {held_};
    const bool written = write_pieces(direct_, pieces) && std::fflush(direct_) == 0;
    const std::string reason = written ? "" : errno_reason();
    const int closed = std::fclose(direct_);
    direct_ = nullptr;
    if (!written || closed != 0) {
      throw error("Can't write file " + shown(name_) + ": " + (written ? errno_reason() : reason));
    }
    return;
  }
  file_->finish();
  file_->commit();
}

}  // namespace fds
