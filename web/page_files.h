// The page's files out and in, as plain C++ over bytes: the folder fdsinfo
// --extract writes of the image, as one list of paths and bytes; and a
// folder of the image's files the user gives the page, judged file by file
// as fdsinfo --check DIR judges a folder on disk.
#ifndef WEB_PAGE_FILES_H_
#define WEB_PAGE_FILES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk_format/folder_in_memory.h"
#include "web/page_report.h"

namespace fds {

// Every file of the folder fdsinfo --extract writes of `image`, in the order
// it writes them: an "extracted" object naming each file's path from the
// folder's top and its length, and those files' bytes one after the other;
// or a "refused" object and no bytes, for an image that is none or ends
// inside its files.
struct page_extracted {
  std::string json;
  std::vector<std::uint8_t> bytes;
};
page_extracted page_extract(std::span<const std::uint8_t> image, const page_names& names = {});

// What expander --files would do with `folder`, named `folder_name` in
// messages, and the image: a "folder_check" object with each counted file's
// line of fdsinfo --check DIR, the refusals that belong to no file, the
// entries left alone and the verdict; or a "refused" object for an image
// that is none.
std::string page_folder_check(std::span<const std::uint8_t> image, const folder_in_memory& folder,
                              const std::string& folder_name, const page_names& names = {});

}  // namespace fds

#endif  // WEB_PAGE_FILES_H_
