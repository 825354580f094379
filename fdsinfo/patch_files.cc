#include "fdsinfo/patch_files.h"

#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <vector>

#include "common/crc32.h"
#include "common/error.h"
#include "common/shown_text.h"
#include "disk_format/disk_layout.h"
#include "fdsinfo/applied_again.h"
#include "fdsinfo/crc_on_threads.h"
#include "fdsinfo/held_file.h"
#include "fdsinfo/output_file.h"
#include "patch_format/patch.h"

namespace fds {
namespace {

bool is_patch(byte_source& file) { return format_by_contents(file.read(0, 5)).has_value(); }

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
    // Each image's CRC-32 on threads of its own while the actions are made.
    crc_on_threads original_crc(original.bytes());
    crc_on_threads copy_crc(copy.bytes());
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
                  {"COPY", "disk image", is_disk_image, over_a_qd::only_by_a_qd});
  const held_file patch(patch_name, patch_input.role);
  const held_file original(original_name, original_input.role);
  // The original's CRC-32 while the patch is applied, the image's while it
  // is written; it takes its name only once both are checked.
  std::optional<crc_on_threads> original_crc;
  if (format_by_contents(patch.bytes()) == patch_format::bps)
    original_crc.emplace(original.bytes());
  const auto original_value = [&] {
    return original_crc ? original_crc->value() : crc32_of(original.bytes());
  };
  // A patch already applied to the original (names swapped) replaces nothing.
  const applied_names names{patch_name, original_name, copy_name};
  refuse_bps_applied_again(patch.bytes(), original.bytes(), original_value, names);
  // A BPS patch's image is pieces of the patch and the original, written
  // from where they lie: it is never made whole in memory.
  const applied_patch applied =
      run_patch(patch.bytes(), original.bytes(), patch_name, original_name, original_value);
  refuse_ips_applied_again(applied, original.bytes(), names);
  std::optional<crc_on_threads> image_crc;
  if (applied.bps) image_crc.emplace(applied.image.pieces());
  try {
    out.write(applied.image.pieces());
  } catch (const error&) {
    // The system reads the pieces from the inputs' mappings, and a page of
    // an input cut short meanwhile fails the write ("Bad address"): that is
    // the input's change, and the message says so.
    patch.check_unchanged();
    original.check_unchanged();
    throw;
  }
  out.commit([&] {
    if (image_crc) {
      check_applied(applied, original.bytes(), original_value(), image_crc->value(), patch_name,
                    original_name);
    }
    patch.check_unchanged();
    original.check_unchanged();
  });
  if (!applied.warning.empty()) std::cerr << "fdsinfo: warning: " << applied.warning << "\n";
  return applied.image.size();
}

}  // namespace fds
