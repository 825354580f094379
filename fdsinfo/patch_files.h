// fdsinfo --patch and --apply on files: the inputs read whole, the output
// written as the expander writes its copy. It is a committed file
// (disk_edge/committed_file.h), which takes its name only once every byte is
// written, so a refusal or failure leaves nothing under that name and an
// older file there untouched; a name that is a symbolic link is written
// through to its target, unless another user planted it in a folder anyone
// may write to; a device or a pipe is written directly, once the output is
// complete. The output is never one of the inputs, and an existing file is
// replaced only by one of its kind: a patch by a patch, an image by an image.
#ifndef FDSINFO_PATCH_FILES_H_
#define FDSINFO_PATCH_FILES_H_

#include <cstdint>
#include <string>

#include "patch_format/patch.h"

namespace fds {

struct made_patch {
  patch_format format = patch_format::bps;
  std::uint64_t size = 0;
};

// Writes PATCH, the patch in `format` that turns ORIGINAL into COPY.
// Throws fds::error.
made_patch write_patch(const std::string& original_name, const std::string& copy_name,
                       const std::string& patch_name, patch_format format);

struct patched_image {
  std::uint64_t size = 0;
  // For an IPS patch, the side it breaks of an original that held it whole
  // (applied_patch in patch_format/patch.h), or "".
  std::string warning;
};

// Writes COPY, what PATCH makes of ORIGINAL. Throws fds::error.
patched_image write_patched(const std::string& patch_name, const std::string& original_name,
                            const std::string& copy_name);

}  // namespace fds

#endif  // FDSINFO_PATCH_FILES_H_
