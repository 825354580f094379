// What expander --files would do with a folder of an image's files, side by
// side and file by file, however the folder is held: fdsinfo --check DIR
// reads one on disk, the web page one in memory, and both put the findings
// into words with describe (fdsinfo/check.h).
#ifndef FDSINFO_FOLDER_FINDINGS_H_
#define FDSINFO_FOLDER_FINDINGS_H_

#include "common/byte_source.h"
#include "disk_format/file_folder.h"
#include "fdsinfo/check.h"
#include "inspection/image_report.h"

namespace fds {

// The findings of `folder` against `image`, whose geometry is `geometry`:
// each side's files read, planned and, through its manifest, rebuilt as the
// run does.
folder_findings find_folder_problems(byte_source& image, const image_geometry& geometry,
                                     const image_folder& folder);

}  // namespace fds

#endif  // FDSINFO_FOLDER_FINDINGS_H_
