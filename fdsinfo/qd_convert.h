// fdsinfo --to-qd and --from-qd: an .fds image as a .qd, and back, side by
// side (disk_format/qd_image.h), each output written as the expander writes
// its copy (disk_edge/output_file.h).
#ifndef FDSINFO_QD_CONVERT_H_
#define FDSINFO_QD_CONVERT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fds {

// A side of a .qd whose CRCs are stored as zero: taken unchecked.
struct zero_crc_side {
  std::int32_t side = 0;
  std::uint32_t zero_crcs = 0;  // blocks whose CRC is stored as zero
  std::uint32_t blocks = 0;     // the side's blocks
};

// What a conversion wrote: its sides, each of kQdSideLength bytes in a .qd
// and kSideLength in an .fds.
struct converted_image {
  std::int32_t sides = 0;
  // --from-qd: the sides whose CRCs were taken unchecked, in order.
  std::vector<zero_crc_side> unchecked;
};

// Writes the .qd of the image named `image_name`, as the copy an empty list
// gives holds its sides, under `qd_name`, and returns what it wrote. Throws
// fds::error for an image that cannot be read, holds no disk side, has a side
// that does not look like one or runs past the image's end, or a side that
// does not fit a .qd side; then nothing is written.
converted_image convert_to_qd(const std::string& image_name, const std::string& qd_name);

// Writes the .fds of the .qd named `qd_name` under `fds_name`, with an image
// header when `header`, and returns what it wrote, with each side whose CRCs
// are stored as zero. Throws fds::error for a
// .qd that is no whole number of sides, a CRC that is wrong, a side that does
// not read as one; then nothing is written.
converted_image convert_from_qd(const std::string& qd_name, const std::string& fds_name,
                                bool header);

}  // namespace fds

#endif  // FDSINFO_QD_CONVERT_H_
