// fdsinfo --extract: an image's files written into a new folder for a
// translator to edit (see disk_format/file_folder.h for the names, and
// disk_edge/extract_folder.h for how the folder is made).
#ifndef FDSINFO_EXTRACT_H_
#define FDSINFO_EXTRACT_H_

#include <cstdint>
#include <string>

namespace fds {

// Writes the files of the image named `image_name` into the folder named
// `folder_name`, side by side, holding one side at a time, with each side's
// files.txt, and returns how many of the image's files it wrote (the
// manifests are not counted). Throws fds::error when the image cannot be
// read or holds no disk side, a side runs past its end, or the folder may
// not take the files; then nothing is left at the folder's name.
std::uint64_t extract(const std::string& image_name, const std::string& folder_name);

}  // namespace fds

#endif  // FDSINFO_EXTRACT_H_
