#include "fdsinfo/patch_files.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/crc32.h"
#include "common/crc_on_threads.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/held_file.h"
#include "disk_edge/output_file.h"
#include "disk_format/disk_layout.h"
#include "fdsinfo/applied_again.h"
#include "fdsinfo/crc_passed_on.h"
#include "patch_format/patch.h"
#include "patch_format/ups.h"

namespace fds {
namespace {

bool is_patch(byte_source& file) { return format_by_contents(file.read(0, 5)).has_value(); }

}  // namespace

made_patch write_patch(const std::string& original_name, const std::string& copy_name,
                       const std::string& patch_name, patch_format format) {
  const named_input original_input{"the original", original_name};
  const named_input copy_input{"the copy", copy_name};
  output_file out(patch_name, "the patch", {original_input, copy_input},
                  {"PATCH", "patch", is_patch});
  made_patch made;
  made.format = format;
  if (made.format == patch_format::bps) {
    // A copy too large for the format is refused before either image is
    // held; one read whole (a pipe) is refused as the patch is made.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file_path(copy_name), ec);
    if (!ec) check_bps_target_size(size, copy_name);
  }
  if (made.format == patch_format::ups) {
    // Either image is a UPS patch's target, one way or the other.
    for (const std::string* name : {&original_name, &copy_name}) {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(file_path(*name), ec);
      if (!ec) check_ups_size(size, *name);
    }
  }
  const held_file original(original_name, original_input.role);
  const held_file copy(copy_name, copy_input.role);
  std::vector<std::uint8_t> patch;
  if (made.format != patch_format::ips) {
    // Each image's CRC-32 on threads of its own while the patch is made.
    crc_on_threads original_crc(original.bytes());
    crc_on_threads copy_crc(copy.bytes());
    const auto checksums = [&] { return image_checksums{original_crc.value(), copy_crc.value()}; };
    patch = made.format == patch_format::ups
                ? make_ups(original.bytes(), copy.bytes(), original_name, copy_name, checksums)
                : make_patch(made.format, original.bytes(), copy.bytes(), copy_name, checksums);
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

patched_image write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name) {
  const named_input patch_input{"the patch", patch_name};
  const named_input original_input{"the original", original_name};
  output_file out(copy_name, "the copy", {patch_input, original_input},
                  {"COPY", "disk image", is_disk_image, over_a_qd::only_by_a_qd});
  const held_file patch(patch_name, patch_input.role);
  const held_file original(original_name, original_input.role);
  // The original's CRC-32 on threads while the patch is read; the image's as
  // it is written. It takes its name only once both are checked.
  std::optional<crc_on_threads> original_crc;
  if (const auto format = format_by_contents(patch.bytes()); format && format != patch_format::ips)
    original_crc.emplace(original.bytes());
  const auto original_value = [&] {
    return original_crc ? original_crc->value() : crc32_of(original.bytes());
  };
  // An input that changed while it was read is said before any verdict on
  // the patch: what was read of it is neither what was there nor what is, so
  // a patch refused on those bytes may be sound.
  const auto check_inputs = [&] {
    const std::string after = out.sent() == 0 ? "; nothing is written" : "";
    patch.check_unchanged(after);
    original.check_unchanged(after);
  };
  // A device or a pipe takes the image as it is made: a refusal after its
  // first bytes says that they are not the image.
  const auto told = [&](const error& refusal) {
    if (out.sent() == 0) return refusal;
    return error(std::string(refusal.what()) + "; the bytes already written to " +
                     shown(copy_name) + ", " + counted(out.sent(), "byte", "bytes") +
                     ", are not the image",
                 refusal.detail());
  };
  // A patch already applied to the original (names swapped) replaces nothing.
  const applied_names names{patch_name, original_name, copy_name};
  try {
    refuse_bps_applied_again(patch.bytes(), original.bytes(), original_value, names);
    // A BPS patch's image is pieces of the patch and the original, made as
    // it is written: never whole in memory.
    const applied_patch applied =
        run_patch(patch.bytes(), original.bytes(), patch_name, original_name, original_value);
    refuse_ips_applied_again(applied, original.bytes(), names);
    refuse_ups_applied_again(applied, original.bytes(), names);
    crc_passed_on image_crc(out);
    applied.image.write(image_crc, [&] { return too_long_to_follow(patch_name); });
    out.commit([&] {
      check_inputs();
      check_applied(applied, original.bytes(), original_value(), image_crc.value(), patch_name,
                    original_name);
    });
    return {applied.image.size(), applied.warning};
  } catch (const error& refusal) {
    // A page of an input cut short meanwhile reads as zero bytes, and the
    // patch then seems damaged, or for another original: the input's change
    // is what to say.
    try {
      check_inputs();
    } catch (const error& changed) {
      throw told(changed);
    }
    throw told(refusal);
  }
}

}  // namespace fds
