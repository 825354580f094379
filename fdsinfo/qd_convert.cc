/*
 * Converts an image one side at a time, in either direction, through two buffers that each hold a
 * single side. The number of sides is settled from the input before the output is opened, and each
 * side is written as soon as it is converted. The commit comes last and asks whether the input
 * changed, so a change throws there.
 */
#include "fdsinfo/qd_convert.h"

#include <vector>

#include "common/error.h"
#include "disk_edge/image_file.h"
#include "disk_edge/output_file.h"
#include "disk_format/qd_image.h"
#include "disk_format/side_plan.h"
#include "disk_format/side_rewriter.h"
#include "inspection/image_report.h"

namespace fds {

converted_image convert_to_qd(const std::string& image_name, const std::string& qd_name) {
  image_file image(image_name, kLargestHeldImage);
  const image_geometry geometry = read_geometry(image, image_name);
  output_file out(qd_name, "the converted image", {{"the image", image_name}},
                  {"OUT.qd", ".qd", looks_like_qd});
  std::vector<std::uint8_t> copy_side(kSideLength);
  std::vector<std::uint8_t> qd_side(kQdSideLength);
  for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
    const std::uint64_t start = side_start(side, geometry.header_in);
    const walked_side walked = walk_side(image, start);
    if (const std::string why = why_not_a_disk_side(walked.bytes); !why.empty()) {
      throw error(not_a_disk_side(side, why, letter_case::capital) +
                  "; a .qd holds a side's blocks, each with its CRC, so the image is not "
                  "converted");
    }
    // The side as the copy an empty list gives holds it.
    const side_plan plan = plan_side(side, walked.layout, section_reading(), start, image.size());
    if (plan.refusal) throw *plan.refusal;
    // The buffers serve every side in turn. Zeroing them first keeps the previous side's bytes out
    // of any place the next call leaves unwritten.
    std::fill(copy_side.begin(), copy_side.end(), 0);
    write_side(plan, walked.bytes, copy_side);
    std::fill(qd_side.begin(), qd_side.end(), 0);
    // The layout is read afresh from copy_side, because walked.layout describes the side as it
    // stood before the rewrite.
    write_qd_side(side, copy_side, read_side(copy_side), qd_side);
    out.write(qd_side);
  }
  out.commit([&] {
    if (image.changed()) throw changed_while_read(image_name, "; nothing is written");
  });
  return {geometry.side_count, {}};
}

converted_image convert_from_qd(const std::string& qd_name, const std::string& fds_name,
                                bool header) {
  image_file qd(qd_name, kLargestHeldImage);
  const std::uint64_t length = qd.size();
  // Zero needs its own test: 0 % kQdSideLength is 0, so an empty file would otherwise pass as a
  // .qd of no sides.
  if (length == 0 || length % kQdSideLength != 0) throw qd_length_refusal(qd_name, length);
  if (length > kLargestImage.bytes) throw too_large(qd_name, kLargestImage.text);
  const auto side_count = static_cast<std::int32_t>(length / kQdSideLength);
  output_file out(fds_name, "the converted image", {{"the .qd", qd_name}},
                  {"OUT.fds", "disk image", is_disk_image, over_a_qd::refused});
  // The header precedes the first side and is made from the side count, so that count has to come
  // from the file's length, before a side is read.
  if (header) out.write(make_image_header(side_count));
  converted_image converted{side_count, {}};
  std::vector<std::uint8_t> fds_side(kSideLength);
  for (std::int32_t side = 1; side <= side_count; ++side) {
    // Sides count from 1, so side 3 starts at 2 * kQdSideLength. The cast makes the product
    // 64-bit.
    const std::span<const std::uint8_t> bytes =
        qd.read(static_cast<std::uint64_t>(side - 1) * kQdSideLength, kQdSideLength);
    // The length was a whole number of sides when checked above, so a short read here means the
    // file has been cut since.
    if (bytes.size() < kQdSideLength) throw shrank(qd_name);
    std::fill(fds_side.begin(), fds_side.end(), 0);
    const qd_side_reading found = read_qd_side(side, bytes, fds_side);
    if (found.zero_crcs > 0) converted.unchecked.push_back({side, found.zero_crcs, found.blocks});
    out.write(fds_side);
  }
  out.commit([&] {
    if (qd.changed()) throw changed_while_read(qd_name, "; nothing is written");
  });
  return converted;
}

}  // namespace fds
