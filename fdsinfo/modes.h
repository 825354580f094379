// fdsinfo's modes, one row each: its option, its usage and help lines, the
// names it takes and its handler. A handler does the mode's work and returns
// what it did as a value; fdsinfo/main.cc words that value, or the fds::error
// a handler throws, on the console and chooses the exit status. Adding a mode
// is adding a row and its handler.
#ifndef FDSINFO_MODES_H_
#define FDSINFO_MODES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "expansion_list/expansion_list.h"
#include "fdsinfo/hashes.h"
#include "fdsinfo/join_split.h"
#include "fdsinfo/patch_files.h"
#include "fdsinfo/qd_convert.h"
#include "inspection/image_report.h"
#include "patch_format/patch.h"

namespace fds {

struct mode_row;

// A command line once read: its mode and what the mode is given.
struct fdsinfo_request {
  const mode_row* mode = nullptr;
  std::vector<std::string> names;
  std::optional<std::string> folder;        // --verify's --files DIR
  bool header = false;                      // --from-qd's --header
  patch_format format = patch_format::bps;  // --patch's, as PATCH's name says
};

// A mistake in how fdsinfo was called: the message, then the usage lines.
struct usage_error : error {
  using error::error;
};

// What the modes did, each as its handler returns it.

// A report for standard output; status 1 when it is not `clean` (a list
// with problems, a copy that is not the expansion). `stopped` is a failure
// that ended the mode after the report so far.
struct mode_report {
  std::string text;
  bool clean = true;
  std::optional<error> stopped = std::nullopt;
};

// --list: the list, and the image it was made from, whose sides it leaves out
// are said.
struct made_list {
  image_report image;
  starting_list list;
};

// --extract: how many files went into the folder.
struct extracted_files {
  std::uint64_t count = 0;
};

// --patch: the patch written; `shrinks` when ORIGINAL is an expansion of
// COPY, told before either was read.
struct written_patch {
  made_patch made;
  bool shrinks = false;
};

// --to-qd and --from-qd: the image converted.
struct written_qd {
  converted_image converted;
};
struct written_fds {
  converted_image converted;
};

using mode_result =
    std::variant<mode_report, made_list, file_hashes, extracted_files, written_patch, patched_image,
                 written_qd, written_fds, joined_images, split_images>;

struct mode_row {
  // The option that chooses it; "" for the mode without one (showing an image).
  std::string_view option;
  // Its usage lines without "fdsinfo ", one per line end; "" when another
  // row's lines cover it.
  std::string_view usage;
  // Its lines in --help.
  std::string_view help;
  // How many names it takes; 0: one or more, each handled on its own.
  std::size_t names;
  // It takes `names` names or more, all handled at once.
  bool or_more = false;
  // What a call with too few names says.
  const char* too_few;
  // It writes a file through a temporary one, which a signal must not leave
  // behind; what it says of that file goes to standard error when the file
  // is standard output.
  bool writes = false;
  // The mode's own usage checks, after the count of names; fills what it
  // decides into the request. Throws usage_error.
  void (*check)(fdsinfo_request&) = nullptr;
  // Does the work, on one name at a time when `names` is 0. Throws fds::error.
  mode_result (*handler)(const fdsinfo_request&) = nullptr;
};

// Every row, the mode without an option first.
std::span<const mode_row> mode_rows();

// The usage lines and the --help text, put together from the rows.
std::string usage_text();
std::string help_text();

}  // namespace fds

#endif  // FDSINFO_MODES_H_
