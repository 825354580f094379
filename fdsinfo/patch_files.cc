#include "fdsinfo/patch_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/aligned_writer.h"
#include "common/committed_file.h"
#include "common/crc32.h"
#include "common/error.h"
#include "common/file_name.h"
#include "common/image_file.h"
#include "common/link_rule.h"
#include "common/piece_writes.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "fdsinfo/held_file.h"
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

// A CRC-32 computed on a thread of its own while the caller goes on; value()
// waits for it.
class crc_on_the_side {
 public:
  explicit crc_on_the_side(std::span<const std::uint8_t> bytes)
      : thread_([this, bytes] { value_ = crc32_of(bytes); }) {}
  std::uint32_t value() {
    if (thread_.joinable()) thread_.join();
    return value_;
  }

 private:
  std::uint32_t value_ = 0;
  std::jthread thread_;
};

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

  // Writes `bytes`; `last_check` runs once they are all written, and what
  // it throws leaves nothing under the name.
  void write(std::span<const std::uint8_t> bytes, const std::function<void()>& last_check) {
#ifdef SIGXFSZ
    // A file-size limit makes the write fail, with its reason, rather than
    // end the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::span<const std::uint8_t> pieces[] = {bytes};
    const fs::path path = file_path(name_);
    if (direct_ || is_device_name(path)) {
      last_check();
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
    aligned_writer writer(file);
    writer.add_lasting(bytes);
    writer.finish();
    file.finish();
    last_check();
    file.commit();
  }

 private:
  std::string name_;
  const char* what_;
  bool direct_ = false;
};

// The CRC-32 of an image as it is made, on a thread of its own that follows
// the maker: told how far the image is made, it takes in the bytes before.
class crc_following {
 public:
  explicit crc_following(std::span<const std::uint8_t> bytes)
      : thread_([this, bytes] { follow(bytes); }) {}
  ~crc_following() { finish(); }
  crc_following(const crc_following&) = delete;
  crc_following& operator=(const crc_following&) = delete;

  void made(std::size_t length) { made_.store(length, std::memory_order_release); }
  std::uint32_t value() {
    finish();
    return value_;
  }

 private:
  void finish() {
    finished_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
  }
  void follow(std::span<const std::uint8_t> bytes) {
    crc32 crc;
    std::size_t taken = 0;
    for (;;) {
      const bool finished = finished_.load(std::memory_order_acquire);
      const std::size_t made = made_.load(std::memory_order_acquire);
      if (made > taken) {
        crc.add(bytes.subspan(taken, made - taken));
        taken = made;
      } else if (finished) {
        break;
      } else {
        std::this_thread::yield();
      }
    }
    value_ = crc.value();
  }

  std::atomic<std::size_t> made_{0};
  std::atomic<bool> finished_{false};
  std::uint32_t value_ = 0;
  std::jthread thread_;
};

}  // namespace

made_patch write_patch(const std::string& original_name, const std::string& copy_name,
                       const std::string& patch_name) {
  const input original_input{"the original", original_name};
  const input copy_input{"the copy", copy_name};
  output out(patch_name, "the patch", "PATCH", "patch", is_patch, {original_input, copy_input});
  const held_file original(original_name, original_input.role);
  const held_file copy(copy_name, copy_input.role);
  made_patch made;
  made.format = *format_by_name(patch_name);
  std::vector<std::uint8_t> patch;
  if (made.format == patch_format::bps) {
    // Each image's CRC-32 on a thread of its own while the actions are made.
    crc_on_the_side original_crc(original.bytes());
    crc_on_the_side copy_crc(copy.bytes());
    patch = make_patch(made.format, original.bytes(), copy.bytes(), copy_name, [&] {
      return image_checksums{original_crc.value(), copy_crc.value()};
    });
  } else {
    patch = make_patch(made.format, original.bytes(), copy.bytes(), copy_name, nullptr);
  }
  out.write(patch, [&] {
    original.check_unchanged();
    copy.check_unchanged();
  });
  made.size = patch.size();
  return made;
}

std::uint64_t write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name) {
  const input patch_input{"the patch", patch_name};
  const input original_input{"the original", original_name};
  output out(copy_name, "the copy", "COPY", "disk image", is_disk_image,
             {patch_input, original_input});
  const held_file patch(patch_name, patch_input.role);
  const held_file original(original_name, original_input.role);
  // The original's CRC-32 while the patch is applied, the image's while it
  // is written; it takes its name only once both are checked.
  std::optional<crc_on_the_side> original_crc;
  const auto front = patch.bytes().first(std::min<std::size_t>(4, patch.bytes().size()));
  if (std::equal(front.begin(), front.end(), kBpsMagic) && front.size() == 4) {
    original_crc.emplace(original.bytes());
  }
  const auto original_value = [&] {
    return original_crc ? original_crc->value() : crc32_of(original.bytes());
  };
  // The image's CRC-32 follows its making, on a thread of its own.
  made_image made;
  std::optional<crc_following> image_crc;
  const applied_patch applied = run_patch(
      patch.bytes(), original.bytes(), patch_name, original_name, original_value,
      [&](std::size_t length) {
        const std::span<std::uint8_t> room = made.room(length);
        image_crc.emplace(room);
        return room;
      },
      [&](std::size_t length) { image_crc->made(length); });
  out.write(applied.image, [&] {
    if (image_crc) {
      check_applied(applied, original.bytes(), original_value(), image_crc->value(), patch_name,
                    original_name);
    }
    patch.check_unchanged();
    original.check_unchanged();
  });
  return applied.image.size();
}

}  // namespace fds
