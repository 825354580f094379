#include "fdsinfo/patch_files.h"

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/crc32.h"
#include "common/error.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "fdsinfo/held_file.h"
#include "fdsinfo/output_file.h"
#include "patch_format/patch.h"

namespace fds {
namespace {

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

bool is_patch(byte_source& file) { return format_by_contents(file.read(0, 5)).has_value(); }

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
  const named_input original_input{"the original", original_name};
  const named_input copy_input{"the copy", copy_name};
  output_file out(patch_name, "the patch", {original_input, copy_input},
                  {"PATCH", "patch", is_patch});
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
  out.write(patch);
  out.commit([&] {
    original.check_unchanged();
    copy.check_unchanged();
  });
  made.size = patch.size();
  return made;
}

std::uint64_t write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name) {
  const named_input patch_input{"the patch", patch_name};
  const named_input original_input{"the original", original_name};
  output_file out(copy_name, "the copy", {patch_input, original_input},
                  {"COPY", "disk image", is_disk_image});
  const held_file patch(patch_name, patch_input.role);
  const held_file original(original_name, original_input.role);
  // The original's CRC-32 while the patch is applied, the image's while it
  // is written; it takes its name only once both are checked.
  std::optional<crc_on_the_side> original_crc;
  if (format_by_contents(patch.bytes()) == patch_format::bps)
    original_crc.emplace(original.bytes());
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
  out.write(applied.image);
  out.commit([&] {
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
