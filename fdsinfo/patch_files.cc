#include "fdsinfo/patch_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/committed_file.h"
#include "common/error.h"
#include "common/file_name.h"
#include "common/image_file.h"
#include "common/link_rule.h"
#include "common/piece_writes.h"
#include "common/shown_text.h"
#include "common/whole_file.h"
#include "disk_format/disk_layout.h"
#include "patch_format/bps.h"
#include "patch_format/ips.h"

namespace fds {
namespace fs = std::filesystem;
namespace {

// An input, by its role in messages ("the original") and its name.
struct input {
  const char* role;
  const std::string& name;
};

std::vector<std::uint8_t> read_input(const input& in) {
  try {
    return read_whole_file(in.name, kLargestImage);
  } catch (const error& failure) {
    throw failure.about(in.role);
  }
}

bool is_patch(byte_source& file) {
  const auto front = file.read(0, 5);
  const auto starts = [&](std::string_view magic) {
    return front.size() >= magic.size() && std::equal(magic.begin(), magic.end(), front.begin());
  };
  return starts(kBpsMagic) || starts(kIpsMagic);
}

// Where the output goes, checked before any input is read.
class output {
 public:
  // `what` is "the patch" or "the copy", `label` how the usage names it
  // ("PATCH"); `kind` what an existing file there must be to be replaced
  // ("patch", "disk image") and `of_kind` the test of it.
  output(const std::string& name, const char* what, const char* label, const char* kind,
         bool (*of_kind)(byte_source&), std::initializer_list<input> inputs)
      : name_(name), what_(what) {
    const fs::path path = file_path(name);
    // A link another user planted is refused before anything follows it.
    const fs::path target = link_target(path, what);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return;
    for (const input& in : inputs) {
      if (fs::equivalent(path, file_path(in.name), ec) && !ec) {
        throw error("Can't write " + std::string(what) + " over " + in.role + ": " + shown(name) +
                    " is " + in.role + " itself");
      }
    }
    if (fs::is_directory(status)) throw cant_open(name, std::strerror(EISDIR)).about(what);
    if (!fs::is_regular_file(status) || is_device_name(path)) {
      direct_ = true;
      return;
    }
    const std::unique_ptr<byte_source> existing = look_at_regular_file(name, target);
    if (existing && existing->size() > 0 && !of_kind(*existing)) {
      throw error(std::string(label) + " " + shown(name) + " exists and is no " + kind +
                  ": not replacing it");
    }
  }

  void write(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> pieces[] = {bytes};
    const fs::path path = file_path(name_);
    if (direct_ || is_device_name(path)) {
      // A device or a pipe cannot be replaced by a rename; it is written as
      // it is.
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(path, "wb"),
                                                                 &std::fclose);
      if (!file) throw cant_open(name_, errno_reason()).about(what_);
      if (!write_pieces(file.get(), pieces) || std::fflush(file.get()) != 0) {
        throw error("Can't write file " + shown(name_) + ": " + errno_reason());
      }
      return;
    }
    committed_file file(name_, path, what_);
    file.write(pieces);
    file.finish();
    file.commit();
  }

 private:
  std::string name_;
  const char* what_;
  bool direct_ = false;
};

}  // namespace

made_patch write_patch(const std::string& original_name, const std::string& copy_name,
                       const std::string& patch_name) {
  const input original{"the original", original_name};
  const input copy{"the copy", copy_name};
  output out(patch_name, "the patch", "PATCH", "patch", is_patch, {original, copy});
  const std::vector<std::uint8_t> original_bytes = read_input(original);
  const std::vector<std::uint8_t> copy_bytes = read_input(copy);
  made_patch made;
  made.format = *format_by_name(patch_name);
  const std::vector<std::uint8_t> patch =
      make_patch(made.format, original_bytes, copy_bytes, copy_name);
  out.write(patch);
  made.size = patch.size();
  return made;
}

std::uint64_t write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name) {
  const input patch{"the patch", patch_name};
  const input original{"the original", original_name};
  output out(copy_name, "the copy", "COPY", "disk image", is_disk_image, {patch, original});
  const std::vector<std::uint8_t> patch_bytes = read_input(patch);
  const std::vector<std::uint8_t> original_bytes = read_input(original);
  const std::vector<std::uint8_t> made =
      apply_patch(patch_bytes, original_bytes, patch_name, original_name);
  out.write(made);
  return made.size();
}

}  // namespace fds
