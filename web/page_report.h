// What the web page asks of the core, as plain C++ over bytes: a report of an
// image with a list, a run of the expander in memory, and a list made from
// the sizes typed in the page's table. The WebAssembly binding only passes
// these on; the tests call them natively.
#ifndef WEB_PAGE_REPORT_H_
#define WEB_PAGE_REPORT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk_format/file_folder.h"
#include "disk_format/folder_in_memory.h"

namespace fds {

// The names the page's files have in the core's messages, unless the page
// gives the names the user's files have.
inline constexpr char kPageImage[] = "image.fds";
inline constexpr char kPageCopy[] = "copy.fds";
inline constexpr char kPageList[] = "list.txt";

struct page_names {
  std::string image = kPageImage;
  std::string list = kPageList;
  std::string copy = kPageCopy;
};

// The page reads JSON from the core, and web/page_contract.json describes
// every object of it, field by field: the C++ writes it (its unit tests check
// each object against the description) and the page's scripts read only what
// it declares (the page's test checks each read).
//
// The format's constants and the core's texts the page shows before any
// image: a "format" object.
std::string page_format();

// The image as fdsinfo shows it, with each counted file's size as `list`
// gives it (the expander's own lookup) and each side's verdict and room after,
// all from the side's plan: a "report", or a "refused" for an image that is
// none or a run out of memory. "findings" are what fdsinfo --check finds wrong
// with the list when `findings`. With `only_side`, "sides" holds that side
// alone, for a keystroke that changed only it.
//
// `replaced`, when not empty, holds files the user picked to replace counted
// files' contents, as expander --files takes them from a folder; the list then
// gives the sizes of the other files. `taken`, when not null, is a folder of
// the image's files the user gave, read by its files' names as expander
// --files reads a folder, in place of `replaced`.
std::string page_report(std::span<const std::uint8_t> image, std::span<const std::uint8_t> list,
                        const file_folder& replaced = {}, const page_names& names = {},
                        bool findings = true, std::int32_t only_side = 0,
                        const folder_in_memory* taken = nullptr);

// The expander's run on the image and the list, answering 1 to the header
// question when `header`: its status, what it printed from the length line
// on, and the copy it wrote (empty when it wrote none). With `taken`, a
// folder named `folder_name` of the image's files, the run is expander
// --files': the list, when not empty, gives the sizes of the files the folder
// does not change.
struct page_run {
  int status = 1;
  std::string console;
  std::vector<std::uint8_t> copy;
};
page_run page_expand(std::span<const std::uint8_t> image, std::span<const std::uint8_t> list,
                     bool header, const file_folder& replaced = {}, const page_names& names = {},
                     const folder_in_memory* taken = nullptr,
                     const std::string& folder_name = "files");

// The reason the text typed as a file's new size is no size, or "" when it is
// one: the list's own rule for a size field.
std::string page_size_fault(const std::string& typed);

// A list as a user writes one (CR LF line ends) from the sizes typed in the
// page's table: `entries` holds a line "SIDE INDEX SIZE" per file, side and
// index in decimal, the size as typed, up to the line's end. A size that is
// not hexadecimal goes into the list as typed, so that the run refuses it
// with its own reason.
std::string page_list(const std::string& entries);

}  // namespace fds

#endif  // WEB_PAGE_REPORT_H_
