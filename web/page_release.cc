/*
 * Makes what goes with a copy (patches, .qd, figures) and applies a patch to an image, each answer
 * being a JSON object beside the bytes it speaks of. The parts of a release are made one by one,
 * so the core's refusal of one becomes its "error" and the others are still made. Running out of
 * memory instead replaces the whole answer with an error alone.
 */
#include "web/page_release.h"

#include <functional>
#include <new>

#include "common/crc32.h"
#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/qd_image.h"
#include "inspection/image_report.h"
#include "patch_format/ips.h"
#include "patch_format/patch.h"
#include "web/json_writer.h"

namespace fds {
namespace {

// The CRC-32 of a file whole and without its image header, with the header
// found as fdsinfo --hash finds it: a disk image whose first byte shows one.
// The browser adds the digests of the same bytes.
void write_hashes(json& out, const char* key, std::span<const std::uint8_t> bytes,
                  const std::string& name, std::uint32_t whole_crc) {
  bool header = false;
  span_source source(bytes);
  // The size is tested first, so a file over kLargestImage never reaches the cast to 32 bits below
  // and counts as having no header.
  if (bytes.size() <= kLargestImage.bytes && is_disk_image(source)) {
    header =
        inspect_image(static_cast<std::uint32_t>(bytes.size()), bytes.first(1), name).header_in;
  }
  // A view, not a copy: with a header of 16 bytes, a file of 65516 gives a headerless_size of
  // 65500.
  const std::span<const std::uint8_t> headerless =
      header ? bytes.subspan(kImageHeaderLength) : bytes;
  out.key(key).open('{').key("name").value(shown(name));
  out.key("size").value(static_cast<std::int64_t>(bytes.size()));
  out.key("header").flag(header);
  out.key("crc32").value(crc_text(whole_crc));
  out.key("headerless_size").value(static_cast<std::int64_t>(headerless.size()));
  out.key("headerless_crc32").value(crc_text(header ? crc32_of(headerless) : whole_crc));
  out.close('}');
}

// One file made for the release, or why it cannot be: the core's sentence.
void write_made(json& out, const char* key, std::vector<std::uint8_t>& made,
                const std::function<std::vector<std::uint8_t>()>& make) {
  std::string refusal;
  try {
    // Only the core's error is caught here; std::bad_alloc goes on to page_release_of's own
    // handler.
    made = make();
  } catch (const error& e) {
    made.clear();
    refusal = e.what();
  }
  out.key(key).open('{').key("bytes").value(static_cast<std::int64_t>(made.size()));
  out.key("error").value(refusal).close('}');
}

}  // namespace

page_release page_release_of(std::span<const std::uint8_t> image,
                             std::span<const std::uint8_t> copy, const page_names& names) try {
  page_release release;
  const image_checksums checksums{crc32_of(image), crc32_of(copy)};
  json out;
  out.open('{');
  write_made(out, "bps", release.bps, [&] {
    return make_patch(patch_format::bps, image, copy, names.copy, [&] { return checksums; });
  });
  write_made(out, "ips", release.ips,
             [&] { return make_patch(patch_format::ips, image, copy, names.copy, nullptr); });
  write_made(out, "qd", release.qd, [&] { return qd_of_copy(copy); });
  write_hashes(out, "image", image, names.image, checksums.source);
  write_hashes(out, "copy", copy, names.copy, checksums.target);
  out.close('}');
  release.json = out.text();
  return release;
} catch (const std::bad_alloc&) {
  // The locals of the function's body are gone by now, so the answer is begun anew, its patches
  // and .qd empty.
  page_release refused;
  json out;
  out.open('{').key("error").value(kOutOfMemory).close('}');
  refused.json = out.text();
  return refused;
}

bool page_takes_as_patch(const std::string& name, std::span<const std::uint8_t> front) {
  // Either is enough: a list.txt that starts with BPS1 is taken, and so is FIX.IPS whatever it
  // holds.
  return format_by_name(name).has_value() || format_by_contents(front).has_value();
}

page_applied page_apply(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> image,
                        const std::string& patch_name, const std::string& made_name,
                        const page_names& names) {
  page_applied applied;
  json out;
  out.open('{');
  try {
    std::string warning;
    applied.image = apply_patch(patch, image, patch_name, names.image, &warning);
    // As fdsinfo --apply says what it wrote, and warns.
    out.key("bytes").value(static_cast<std::int64_t>(applied.image.size()));
    out.key("text").value("Made " + shown(made_name) + ", " +
                          counted(applied.image.size(), "byte", "bytes") + ": " +
                          shown(patch_name) + " applied to " + shown(names.image));
    out.key("warning").value(warning);
  } catch (const error& e) {
    applied.image.clear();
    // The object may be half written, with "bytes" in it already, so it is begun again; the close
    // after the handlers ends whichever object stands.
    out = json();
    out.open('{').key("error").value(e.what());
  } catch (const std::bad_alloc&) {
    // Memory can also run out after the patch was applied, while the text is put together, and an
    // error must come with no image.
    applied.image.clear();
    out = json();
    out.open('{').key("error").value(kOutOfMemory);
  }
  out.close('}');
  applied.json = out.text();
  return applied;
}

}  // namespace fds
