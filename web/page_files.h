// The page's files out and in, as plain C++ over bytes: the folder fdsinfo
// --extract writes of the image, as one list of paths and bytes; and a
// folder of the image's files the user gives the page, judged file by file
// as fdsinfo --check DIR judges a folder on disk.
#ifndef WEB_PAGE_FILES_H_
#define WEB_PAGE_FILES_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "disk_format/folder_in_memory.h"
#include "disk_format/side_manifest.h"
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

// The page's own edits of sides' files, made without a folder as a user
// edits the folder --extract writes: each edited side's manifest, as the
// core's reader reads the text its writer writes of it, and the .bin files of
// the files added.
struct page_side_edits {
  side_manifest manifest;
  std::map<std::uint8_t, std::vector<std::uint8_t>> added;  // by index
};
struct page_edits {
  std::map<std::int32_t, page_side_edits> sides;
};

// A file added to side `side` at the next free index, with the file ID,
// name, kind (PRG, CHR, VRAM or two hex digits) and load address as typed
// (hex digits, the ID filled out to 2, the address to 4), and the contents
// `data`; the line removed, or moved `by` places, at `place` in the side's
// manifest. Each gives "" or, the edits left as they were, why not: a field
// is judged as files.txt's reader judges its line.
std::string page_add_file(std::span<const std::uint8_t> image, page_edits& edits, std::int32_t side,
                          const std::string& id, const std::string& name, const std::string& kind,
                          const std::string& load, std::vector<std::uint8_t> data,
                          const std::string& folder_name);
std::string page_remove_file(std::span<const std::uint8_t> image, page_edits& edits,
                             std::int32_t side, std::size_t place, const std::string& folder_name);
std::string page_move_file(std::span<const std::uint8_t> image, page_edits& edits,
                           std::int32_t side, std::size_t place, int by,
                           const std::string& folder_name);

// The folder the edits make: of each edited side, the folder --extract
// writes, its files.txt as edited, the .bin of each file removed gone and
// that of each file added in.
std::vector<folder_entry> page_edited_folder(std::span<const std::uint8_t> image,
                                             const page_edits& edits);

// A "side_files" object: side `side`'s files as its manifest, edited, lists
// them, in order (each line's .bin, file ID, kind, load address, size, and
// whether it was added), the next free index, and the manifest's text.
std::string page_side_lines(std::span<const std::uint8_t> image, const page_edits& edits,
                            std::int32_t side, const std::string& folder_name);

}  // namespace fds

#endif  // WEB_PAGE_FILES_H_
