// The files fdsinfo --extract writes, read from an image side by side: the
// pure part of the mode, which fdsinfo/extract.h writes into a folder.
#ifndef FDSINFO_EXTRACTED_FILES_H_
#define FDSINFO_EXTRACTED_FILES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/byte_source.h"
#include "disk_format/disk_layout.h"

namespace fds {

// The files fdsinfo --extract writes: each counted file's data as
// sideN/II-NAME.bin, each file behind the counted files as
// sideN/behind-KK-NAME.bin (see disk_format/file_folder.h), and then the
// side's manifest as sideN/files.txt (see disk_format/side_manifest.h), given
// to `write` one at a time, side by side: every file of a side before the
// next side is read, so that no more than one side is held. The bytes are valid only
// during the call. Throws fds::error when a side runs past the end of the
// image, as the expander refuses it; the sides before it have been given by
// then.
struct extracted_file {
  std::string side_folder;  // "side1"
  std::string name;         // "02-MAIN____.bin"
  std::span<const std::uint8_t> bytes;
  bool manifest = false;  // the side's files.txt, not one of its files
};
void extract_files(byte_source& image, const image_geometry& geometry,
                   const std::function<void(const extracted_file&)>& write);

}  // namespace fds

#endif  // FDSINFO_EXTRACTED_FILES_H_
