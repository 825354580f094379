// The list check's findings in the console's words, made here alone: fdsinfo
// --check with a list or a folder, the expander's warnings and the web page
// all say the same thing in the same sentence.
#ifndef INSPECTION_LIST_WORDS_H_
#define INSPECTION_LIST_WORDS_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk_format/hardware_room.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"

namespace fds {

// "line 4: side 1, file 3, size 800 (2048): used", and why an entry is not
// used: "...: not used: it repeats file 3 of line 2; the first entry counts",
// appended to `text`: a list of thousands of entries has as many. `all` is
// what the entry was found among, and names the headers it names.
void append_entry_words(std::string& text, const check_findings& all, const entry_finding& found);

// A problem or a note: "line 3 holds a NUL byte: ...".
std::string problem_words(const list_problem& found);

// What the expander warns of after a run with the list, and the page shows
// of it: the entries never used, then the problems, one sentence each.
std::vector<std::string> warning_words(const check_findings& found);

// The same on `to`, each line behind `line_start`, followed by `more`, one
// line each: the expander's warnings. They are put together and written a
// block at a time: standard error is unbuffered, and a list of thousands of
// lines has as many warnings.
void write_warnings(std::ostream& to, std::string_view line_start, const check_findings& found,
                    std::span<const std::string> more);

// "room left in the side: 1a00 (6656) bytes of ffdc (65500)", or "Room ..."
// to start a sentence.
std::string room_left_words(std::int64_t room, letter_case first = letter_case::lower);

// A side's room after the expansion, as both checks give it: the line
// above, then the room on real hardware, loader by loader, then the side's
// warnings. The first line goes on where `text` ends; the others are
// indented under it.
void append_room_block(std::string& text, std::int64_t room, const hardware_room& hardware,
                       std::span<const std::string> warnings);

}  // namespace fds

#endif  // INSPECTION_LIST_WORDS_H_
