// fdsinfo --join and --split: the sides of several images as one image, and
// an image as one image per disk (disk_format/disks_of_image.h). Every input
// is checked as an image before anything is written, each side copied as the
// image holds it and padded to kSideLength, and every output written as the
// expander writes its copy (disk_edge/output_file.h).
#ifndef FDSINFO_JOIN_SPLIT_H_
#define FDSINFO_JOIN_SPLIT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk_format/disks_of_image.h"

namespace fds {

struct joined_images {
  std::int32_t sides = 0;
  bool header = false;  // the first image had one, and so has the output
};

// Writes under `out_name` every side of the images named, in order, behind
// an image header when the first one has one. Throws fds::error, before
// anything is written, for a name that is no disk image, a side that is no
// disk side or runs past its image's end, bytes behind an image's last side,
// more sides than a header counts (when there is one), or an output longer
// than an image may be.
joined_images join_images(const std::string& out_name, std::span<const std::string> image_names);

struct split_disk {
  std::string name;
  disk_sides sides;
};

struct split_images {
  std::vector<split_disk> disks;
  bool header = false;  // the image had one, and so has every output
};

// Writes one image per disk of `image_name`, named `prefix`-disk1.fds and on,
// each behind an image header when the image has one. Every output is
// written before the first takes its name. Throws as join_images does.
split_images split_image(const std::string& image_name, const std::string& prefix);

}  // namespace fds

#endif  // FDSINFO_JOIN_SPLIT_H_
