// What fdsinfo prints of an image: a table of its sides and files as a user
// needs it to write an expansion list, and a list to start from.
#ifndef FDSINFO_REPORT_H_
#define FDSINFO_REPORT_H_

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disk_format/file_folder.h"

#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"

namespace fds {

// The table fdsinfo prints for the image named `name`: its summary, then one
// part per side.
std::string describe_side(const side_report& side);
std::string describe(const image_report& report, const std::string& name);

// An expansion list naming every counted file with its stored size, which the
// expander reads back unchanged. Sides whose number has no side digit are left
// out and named in `skipped`.
starting_list make_starting_list(const image_report& report);

// The files fdsinfo --extract writes: each counted file's data as
// sideN/II-NAME.bin, each file behind the counted files as
// sideN/behind-KK-NAME.bin (see disk_format/file_folder.h), given to `write`
// one at a time, side by side: every file of a side before the next side is
// read, so that no more than one side is held. The bytes are valid only
// during the call. Throws fds::error when a side runs past the end of the
// image, as the expander refuses it; the sides before it have been given by
// then.
struct extracted_file {
  std::string side_folder;  // "side1"
  std::string name;         // "02-MAIN____.bin"
  std::span<const std::uint8_t> bytes;
};
void extract_files(byte_source& image, const image_geometry& geometry,
                   const std::function<void(const extracted_file&)>& write);

}  // namespace fds

#endif  // FDSINFO_REPORT_H_
