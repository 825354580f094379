// fdsinfo --check: the findings of the list check and of the folder check,
// put into words.
#ifndef FDSINFO_CHECK_H_
#define FDSINFO_CHECK_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk_format/file_folder.h"
#include "inspection/list_check.h"

namespace fds {

// The report fdsinfo --check prints of the check of `list`.
std::string describe(const check_findings& found, const expansion_list& list,
                     const std::string& image_name, const std::string& list_name);

struct check_result {
  std::string text;
  // It names at least one file that grows, the expander uses every entry,
  // and it would refuse nothing.
  bool clean = false;
};

check_result check_list(const image_report& image, const std::string& image_name,
                        std::span<const std::uint8_t> list, const std::string& list_name);

// What expander --files DIR would do with a folder of edited files, as the
// folder check (fdsinfo/folder_check.h) finds it.
struct folder_file_finding {
  std::uint32_t index = 0;
  std::string name;                         // in the side's folder: "02-MAIN____.bin"
  std::optional<std::uint64_t> new_length;  // of the new contents; none: unchanged
  std::optional<error> refusal;             // of the new contents
  std::uint16_t stored_size = 0;
  std::uint16_t new_size = 0;
  bool in_free_space = false;  // the counted file lies in free space
  // Of a side rebuilt from its manifest: the file has no line and is removed,
  // is added by its line, or gets a new header block from its line (a new
  // place, ID, name, kind or load address). Its name is then its line's.
  bool removed = false;
  bool added = false;
  std::optional<std::uint32_t> new_header_line;
};

// A side head's byte that a manifest's line writes anew.
struct head_change {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t line = 0;  // in the side's files.txt
};

struct folder_side_finding {
  std::int32_t number = 0;
  // Of a side rebuilt from its manifest: its boot file code and its file
  // count, where its boot or count line changes them.
  std::optional<head_change> boot_file_code;
  std::optional<head_change> file_count;
  side_state_after state = side_state_after::planned;
  bool folder_refused = false;             // the side's folder: none of its files goes in
  ignored_entries ignored;                 // in the side's folder
  std::vector<folder_file_finding> files;  // each counted file, unless the folder is refused
  std::int64_t room_left = 0;
  hardware_room hardware{};
  std::vector<std::string> warnings;  // the side's plan's
};

struct folder_findings {
  ignored_entries ignored;  // in the folder itself
  std::vector<error> refusals;
  std::vector<folder_side_finding> sides;
  std::size_t changed = 0;   // files given new contents
  std::size_t warnings = 0;  // which leave the folder clean
};

// The report of fdsinfo --check DIR IMAGE.
check_result describe(const folder_findings& found, const std::string& image_name,
                      const std::string& folder_name);

}  // namespace fds

#endif  // FDSINFO_CHECK_H_
