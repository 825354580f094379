// The web page's way into the core, compiled to WebAssembly: an image and a
// list in; a report of the image, the run's console text and the copy's
// bytes out. Everything the page shows of the format, the list and the
// rewrite comes from the core: the page itself knows none of it.
//
// Strings returned stay valid until the next call of the same function.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/error.h"
#include "inspection/image_report.h"
#include "web/page_files.h"
#include "web/page_release.h"
#include "web/page_report.h"

namespace {

std::string report_text;
fds::file_folder replaced;             // the files the user picked, by side and index
fds::page_names names;                 // the user's files' names
std::vector<std::uint8_t> held_image;  // the image, kept from one call to the next
std::string size_fault;
std::string list_text;
fds::page_run last_run;
fds::page_release release;      // made from the held image and last_run's copy
fds::page_applied applied;      // a patch applied to the held image
fds::page_extracted extracted;  // the held image's files, as fdsinfo --extract writes them
std::optional<fds::folder_in_memory> taken;  // a folder of the image's files the user gave
std::string taken_name;                      // its name in messages
std::string folder_check_text;

const fds::folder_in_memory* taken_folder() { return taken ? &*taken : nullptr; }

fds::page_edits edits;  // the page's own edits of the sides' files, made without a folder
std::string edit_reply;

std::int32_t held_side_count() {
  try {
    fds::span_source source(held_image);
    return fds::read_geometry(source, names.image).side_count;
  } catch (const fds::error&) {
    return 0;  // no image: a folder has no side of it
  }
}

// The folder the edits make, taken as a folder given would be; the edit's
// refusal, or "".
const char* take_edits(std::string refusal, const char* folder) {
  edit_reply = std::move(refusal);
  if (!edit_reply.empty()) return edit_reply.c_str();
  replaced = fds::file_folder{};
  taken.reset();
  if (!edits.sides.empty()) {
    taken_name = folder;
    taken.emplace(fds::page_edited_folder(held_image, edits), held_side_count(), "", taken_name);
  }
  return edit_reply.c_str();
}

const std::vector<std::uint8_t>& release_file(int which) {
  return which == 0 ? release.bps : which == 1 ? release.ips : release.qd;
}

}  // namespace

extern "C" {

// The format's constants and the core's words the page shows before any
// image: see fds::page_format.
EMSCRIPTEN_KEEPALIVE const char* fds_format() {
  static const std::string text = fds::page_format();
  return text.c_str();
}

// Keeps the image in the module for the calls that follow, so that a
// keystroke does not copy megabytes into it again; 0 when memory runs out.
EMSCRIPTEN_KEEPALIVE int fds_hold_image(std::size_t size) {
  try {
    held_image.assign(size, 0);
    held_image.shrink_to_fit();
    return 1;
  } catch (const std::bad_alloc&) {
    held_image = {};
    return 0;
  }
}
EMSCRIPTEN_KEEPALIVE std::uint8_t* fds_held_image() { return held_image.data(); }

// The held image as fdsinfo shows it, with each side's plan: see
// fds::page_report; the list's findings only when `findings`, one side's
// report alone when `only_side` is not 0.
EMSCRIPTEN_KEEPALIVE const char* fds_report(const std::uint8_t* list, std::size_t list_size,
                                            int findings, int only_side) {
  report_text = fds::page_report(held_image, {list, list_size}, replaced, names, findings != 0,
                                 only_side, taken_folder());
  return report_text.c_str();
}

// Runs the expander on the held image and the list, answering 1 to the
// header question when `header`; returns the exit status. fds_console() is
// what it printed from the length line on, fds_copy() the copy it wrote.
EMSCRIPTEN_KEEPALIVE int fds_expand(const std::uint8_t* list, std::size_t list_size, int header) {
  last_run = fds::page_run{};  // the copy of an earlier run goes first
  last_run = fds::page_expand(held_image, {list, list_size}, header != 0, replaced, names,
                              taken_folder(), taken_name);
  return last_run.status;
}

EMSCRIPTEN_KEEPALIVE const char* fds_console() { return last_run.console.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fds_copy() { return last_run.copy.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t fds_copy_size() { return last_run.copy.size(); }

// A list made from the sizes typed in the page's table: see fds::page_list.
// Its bytes are fds_list_size() long: a side digit above 7F is a byte, not
// text, and the page takes it as one.
EMSCRIPTEN_KEEPALIVE const char* fds_make_list(const char* entries) {
  list_text = fds::page_list(entries);
  return list_text.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t fds_list_size() { return list_text.size(); }

// The contents the user picked for counted file `index` of side `side`, from
// a file named `name`: it replaces that file's data as expander --files does.
EMSCRIPTEN_KEEPALIVE void fds_replace_file(int side, int index, const char* name,
                                           const std::uint8_t* data, std::size_t size) {
  replaced.sides[side].files[static_cast<std::uint32_t>(index)] =
      fds::folder_file{name, std::vector<std::uint8_t>(data, data + size)};
}

// The names of the user's image, list and copy, for every message.
EMSCRIPTEN_KEEPALIVE void fds_set_names(const char* image, const char* list, const char* copy) {
  names = fds::page_names{image, list, copy};
}

// Why the text typed as a size is no size, or "".
EMSCRIPTEN_KEEPALIVE const char* fds_size_fault(const char* typed) {
  size_fault = fds::page_size_fault(typed);
  return size_fault.c_str();
}

// What the copy of the last run is released with: see fds::page_release_of.
// fds_release_file(0) is the BPS patch, 1 the IPS patch, 2 the .qd, each
// fds_release_size(n) bytes long (0 where it is refused).
EMSCRIPTEN_KEEPALIVE const char* fds_release() {
  release = fds::page_release{};  // an earlier release's files go first
  release = fds::page_release_of(held_image, last_run.copy, names);
  return release.json.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fds_release_file(int which) {
  return release_file(which).data();
}
EMSCRIPTEN_KEEPALIVE std::size_t fds_release_size(int which) { return release_file(which).size(); }

// Whether a file named `name`, loaded where a list is, is a patch to apply.
EMSCRIPTEN_KEEPALIVE int fds_takes_as_patch(const char* name, const std::uint8_t* front,
                                            std::size_t size) {
  return fds::page_takes_as_patch(name, {front, size}) ? 1 : 0;
}

// The patch applied to the held image, its result named `made_name`: see
// fds::page_apply. fds_applied() is what it made, fds_applied_size() long.
EMSCRIPTEN_KEEPALIVE const char* fds_apply(const std::uint8_t* patch, std::size_t size,
                                           const char* patch_name, const char* made_name) {
  applied = fds::page_applied{};
  applied = fds::page_apply({patch, size}, held_image, patch_name, made_name, names);
  return applied.json.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fds_applied() { return applied.image.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t fds_applied_size() { return applied.image.size(); }

// Frees what the release and the patch made, once the page holds its own
// copies of them.
EMSCRIPTEN_KEEPALIVE void fds_forget_made() {
  release = fds::page_release{};
  applied = fds::page_applied{};
  extracted = fds::page_extracted{};
}

// Forgets every picked file and the folder taken: a new image starts from
// its own contents.
EMSCRIPTEN_KEEPALIVE void fds_clear_files() {
  replaced = fds::file_folder{};
  taken.reset();
  edits = fds::page_edits{};
}

// The page's edits of side `side`'s files, in the folder named `folder` in
// messages: see fds::page_add_file. Each returns "" or why the edit is
// refused; once made, the edits' folder is taken in place of any other.
EMSCRIPTEN_KEEPALIVE const char* fds_add_file(int side, const char* id, const char* name,
                                              const char* kind, const char* load,
                                              const std::uint8_t* data, std::size_t size,
                                              const char* folder) {
  return take_edits(fds::page_add_file(held_image, edits, side, id, name, kind, load,
                                       std::vector<std::uint8_t>(data, data + size), folder),
                    folder);
}
EMSCRIPTEN_KEEPALIVE const char* fds_remove_file(int side, int place, const char* folder) {
  return take_edits(
      fds::page_remove_file(held_image, edits, side, static_cast<std::size_t>(place), folder),
      folder);
}
EMSCRIPTEN_KEEPALIVE const char* fds_move_file(int side, int place, int by, const char* folder) {
  return take_edits(
      fds::page_move_file(held_image, edits, side, static_cast<std::size_t>(place), by, folder),
      folder);
}

// Side `side`'s files as its manifest, edited, lists them: see
// fds::page_side_lines.
EMSCRIPTEN_KEEPALIVE const char* fds_side_lines(int side, const char* folder) {
  edit_reply = fds::page_side_lines(held_image, edits, side, folder);
  return edit_reply.c_str();
}

// The files fdsinfo --extract writes of the held image: see
// fds::page_extract. fds_extracted() is their bytes one after the other,
// fds_extracted_size() long; fds_forget_made() frees them.
EMSCRIPTEN_KEEPALIVE const char* fds_extract() {
  extracted = fds::page_extracted{};
  extracted = fds::page_extract(held_image, names);
  return extracted.json.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* fds_extracted() { return extracted.bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t fds_extracted_size() { return extracted.bytes.size(); }

// A folder of the image's files, named `name`, taken in place of the picked
// files: `paths` holds a line "LENGTH PATH" per file (its path from the
// folder's top), whose bytes follow one another in `data`. From a .zip
// (`unpacked`), the folder may be one folder at the zip's top, which then
// names it. Returns the folder's name in messages.
EMSCRIPTEN_KEEPALIVE const char* fds_take_folder(const char* paths, const std::uint8_t* data,
                                                 std::size_t size, const char* name, int unpacked) {
  replaced = fds::file_folder{};
  taken.reset();
  edits = fds::page_edits{};
  std::vector<fds::folder_entry> entries;
  std::istringstream lines(paths);
  std::string line;
  std::size_t at = 0;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::size_t length = std::stoul(line.substr(0, space));
    if (length > size - at) break;
    entries.push_back(
        {line.substr(space + 1), std::vector<std::uint8_t>(data + at, data + at + length)});
    at += length;
  }
  const std::int32_t side_count = held_side_count();
  const std::string root = unpacked ? fds::wrapping_folder(entries) : "";
  taken_name = root.empty() ? name : root;
  taken.emplace(std::move(entries), side_count, root, taken_name);
  return taken_name.c_str();
}

// What expander --files would do with the folder taken: see
// fds::page_folder_check.
EMSCRIPTEN_KEEPALIVE const char* fds_folder_check() {
  folder_check_text = taken ? fds::page_folder_check(held_image, *taken, taken_name, names) : "";
  return folder_check_text.c_str();
}

}  // extern "C"
