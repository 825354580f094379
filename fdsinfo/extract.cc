/*
 * Streams an image's files into a new folder, each one written as soon as it is read.
 */
#include "fdsinfo/extract.h"

#include "disk_edge/extract_folder.h"
#include "disk_edge/image_file.h"
#include "fdsinfo/extracted_files.h"
#include "inspection/image_report.h"

namespace fds {

std::uint64_t extract(const std::string& image_name, const std::string& folder_name) {
  image_file image(image_name, kLargestHeldImage);
  // The image is known to be one before anything is made.
  const image_geometry geometry = read_geometry(image, image_name);
  extract_folder folder(folder_name);
  std::uint64_t written = 0;
  extract_files(image, geometry, [&](const extracted_file& file) {
    folder.write(file.side_folder, file.name, file.bytes);
    if (!file.manifest) ++written;
  });
  // An exception from the reading or a write skips this call, so a folder is finished only with
  // every file in it.
  folder.finish();
  return written;
}

}  // namespace fds
