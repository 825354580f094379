// fdsinfo --to-qd and --from-qd: an .fds image as a .qd, and back, side by
// side (disk_format/qd_image.h), each output written as the expander writes
// its copy (disk_edge/output_file.h).
#ifndef FDSINFO_QD_CONVERT_H_
#define FDSINFO_QD_CONVERT_H_

#include <string>

namespace fds {

// Writes the .qd of the image named `image_name`, as the copy an empty list
// gives holds its sides, under `qd_name`. Returns what fdsinfo prints. Throws
// fds::error for an image that cannot be read, holds no disk side, has a side
// that does not look like one or runs past the image's end, or a side that
// does not fit a .qd side; then nothing is written.
std::string convert_to_qd(const std::string& image_name, const std::string& qd_name);

// Writes the .fds of the .qd named `qd_name` under `fds_name`, with an image
// header when `header`. Returns what fdsinfo prints: a note for each side
// whose CRCs are stored as zero, then what it wrote. Throws fds::error for a
// .qd that is no whole number of sides, a CRC that is wrong, a side that does
// not read as one; then nothing is written.
std::string convert_from_qd(const std::string& qd_name, const std::string& fds_name, bool header);

}  // namespace fds

#endif  // FDSINFO_QD_CONVERT_H_
