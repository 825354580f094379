/*
 * Serves the page's requests about an image's files: extracting them, checking a folder meant to
 * replace them, and editing a side's files in memory. The reporting calls reply in JSON, or with
 * an object holding only "error"; the edit calls return plain text, empty once the edit is made.
 * Edits gather in the caller's page_edits, a manifest and a map of added bytes per side. An edit
 * runs through edit_side, which loads that state into an edited_side, changes it and stores it
 * again. page_edited_folder then turns the gathered edits into folder entries.
 */
#include "web/page_files.h"

#include <algorithm>
#include <new>
#include <set>
#include <sstream>

#include "common/byte_source.h"
#include "common/error.h"
#include "common/hex.h"
#include "disk_format/side_plan.h"
#include "fdsinfo/check.h"
#include "fdsinfo/extracted_files.h"
#include "fdsinfo/folder_findings.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"
#include "web/json_writer.h"

namespace fds {
namespace {

// Stands in place of the whole reply: the JSON a caller had begun is lost with the exception, so
// the page never gets half of it.
std::string refused(const std::string& why) {
  json out;
  out.open('{').key("error").value(why).close('}');
  return out.text();
}

// The lines of a block of the check's report that starts with `heading`,
// without their indent.
std::vector<std::string> block(const std::string& report, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream text(report);
  std::string line;
  bool inside = false;
  while (std::getline(text, line)) {
    // A line without the two-space indent, a blank one included, ends the current block, and opens
    // one only if it equals the heading in full. A heading the report lacks gives no lines.
    if (!line.starts_with("  ")) {
      inside = line == heading;
    } else if (inside) {
      lines.push_back(line.substr(2));
    }
  }
  return lines;
}

}  // namespace

page_extracted page_extract(std::span<const std::uint8_t> image, const page_names& names) try {
  page_extracted made;
  json out;
  out.open('{').key("files").open('[');
  span_source source(image);
  const image_geometry geometry = read_geometry(source, names.image);
  // The list and the bytes grow in the same callback, so lengths alone locate each file: files of
  // 3 and 5 bytes start at 0 and 3.
  extract_files(source, geometry, [&](const extracted_file& file) {
    out.open('{').key("path").value(folder_path(file.side_folder, file.name));
    out.key("bytes").value(static_cast<std::int64_t>(file.bytes.size())).close('}');
    made.bytes.insert(made.bytes.end(), file.bytes.begin(), file.bytes.end());
  });
  out.close(']').close('}');
  made.json = out.text();
  return made;
} catch (const error& e) {
  // Bytes gathered before the error go with `made`; a refusal carries none.
  return {refused(e.what()), {}};
} catch (const std::bad_alloc&) {
  return {refused(kOutOfMemory), {}};
}

// Uses one check in two forms: the findings give the rows and flags, the wording is cut out of the
// text describe() makes of them. The headings and prefixes matched below must equal describe()'s
// exactly, or a list comes out empty with no error.
std::string page_folder_check(std::span<const std::uint8_t> image, const folder_in_memory& folder,
                              const std::string& folder_name, const page_names& names) try {
  span_source source(image);
  const image_geometry geometry = read_geometry(source, names.image);
  const folder_findings found = find_folder_problems(source, geometry, folder);
  const check_result checked = describe(found, names.image, folder_name);
  json out;
  out.open('{').key("files").open('[');
  // Each counted file's line, as the report gives it; the refusals its
  // files' lines give are said there, once.
  std::vector<std::string> in_rows;
  const std::vector<std::string> lines = block(checked.text, "Files:");
  std::vector<std::string> sides_refused;
  for (const folder_side_finding& side : found.sides) {
    const std::string side_folder = folder_side_name(side.number);
    if (side.folder_refused) {
      // Rows are per file, so a refusal of the side's folder as a whole has none to appear in; its
      // line is put aside for the refusals list.
      const std::string said = side_folder + ": refused";
      for (const std::string& line : lines) {
        if (line.starts_with(said)) sides_refused.push_back(line);
      }
    }
    for (const folder_file_finding& file : side.files) {
      const std::string path = side_folder + "/" + file.name;
      std::string text;
      for (const std::string& line : lines) {
        // The colon and blank in the prefix keep a path from matching a longer one that begins
        // with it, and the 2 drops them from the text. Without a matching line the text stays
        // empty.
        if (line.starts_with(path + ": ")) text = line.substr(path.size() + 2);
      }
      if (file.refusal) in_rows.push_back(file.refusal->what());
      out.open('{').key("side").value(side.number).key("index").value(std::int64_t{file.index});
      out.key("path").value(path).key("text").value(text);
      out.key("changed").flag(file.new_length.has_value());
      out.key("refused").flag(file.refusal.has_value()).close('}');
    }
  }
  out.close(']').key("refusals").open('[');
  for (const std::string& line : sides_refused) out.value(line);
  for (const std::string& line : block(checked.text, "The expander would refuse this folder:")) {
    // Only a line equal to a row's what() is left out, so a refusal that belongs to no single file
    // still reaches the page.
    bool said = false;
    for (const std::string& row : in_rows) said = said || row == line;
    if (!said) out.value(line);
  }
  out.close(']').key("ignored").open('[');
  for (const std::string& line : block(checked.text, "Left alone:")) out.value(line);
  out.close(']').key("warnings").open('[');
  // The sides' warnings, the rebuild's among them, as the report words them.
  for (const std::string& line : block(checked.text, "Sides after the expansion:")) {
    // block() took off two blanks, but a warning may be indented further. The 9 is the length of
    // "warning: " with its blank; other lines of the block are passed over.
    const std::size_t from = line.find_first_not_of(' ');
    if (from != std::string::npos && line.compare(from, 9, "warning: ") == 0) {
      out.value(line.substr(from));
    }
  }
  out.close(']');
  // The verdict is the report's last line. The final newline goes first, or rfind would stop at it
  // and leave nothing. In a one-line report rfind gives npos, and npos + 1 wraps to 0, which keeps
  // the whole line. pop_back needs the text not to be empty.
  std::string verdict = checked.text;
  verdict.pop_back();
  verdict = verdict.substr(verdict.rfind('\n') + 1);
  out.key("verdict").value(verdict).key("clean").flag(checked.clean);
  out.key("text").value(checked.text).close('}');
  return out.text();
} catch (const error& e) {
  return refused(e.what());
} catch (const std::bad_alloc&) {
  return refused(kOutOfMemory);
}

namespace {

// Hex digits filled out to `width`, in upper case: as the manifest writes them.
std::string digits(std::uint32_t value, std::size_t width) {
  std::string text;
  // A do loop, so that 0 still gives a digit. The width is a minimum: 5 at width 2 gives 05, but
  // 1A3 stays 1A3.
  do {
    text.insert(text.begin(), kUpperHexDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// A field as typed, its hex digits filled out to `width` with zeros in front;
// anything else as typed, for the reader to judge.
std::string filled(std::string typed, std::size_t width) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!typed.empty() && blank(typed.front())) typed.erase(typed.begin());
  while (!typed.empty() && blank(typed.back())) typed.pop_back();
  // all_of holds for an empty range, so without the first test a field left blank would turn into
  // zeros. At width 2, 6 becomes 06 while G stays G; at width 0 only the blanks around the field
  // go.
  const bool hex = !typed.empty() && std::all_of(typed.begin(), typed.end(),
                                                 [](char c) { return hex_digit_value(c) >= 0; });
  if (hex && typed.size() < width) typed.insert(0, width - typed.size(), '0');
  return typed;
}

// A name as a manifest line writes it: each byte outside 21-7E, and the
// backslash and ';', as \xNN.
std::string name_column(const std::string& typed) {
  std::string column;
  for (const char c : typed) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x21 || byte > 0x7E || c == '\\' || c == ';') {
      // A blank comes out as \x20 and ';' as \x3B, so a name typed with a blank stays one column
      // of the line.
      column += "\\x" + digits(byte, 2);
    } else {
      column += c;
    }
  }
  return column;
}

// Side `side` of the image, walked, with its manifest as edited so far.
struct edited_side {
  std::int32_t side;
  span_source source;
  walked_side walked;
  std::string path;  // its files.txt, for messages
  // A working copy: changes made here reach page_edits only through keep().
  side_manifest manifest;
  // Null while the side has no edits; otherwise it points into the page_edits given to the
  // constructor, which must outlive this object.
  const page_side_edits* edits = nullptr;

  edited_side(std::span<const std::uint8_t> image, const page_edits& all, std::int32_t number,
              const std::string& folder_name)
      : side(number), source(image) {
    const image_geometry geometry = read_geometry(source, "");
    // Only an image --extract writes a folder of can be edited: its refusal
    // otherwise.
    extract_files(source, geometry, [](const extracted_file&) {});
    // Has to come before side_start and walk_side, which use the number as it is.
    if (number < 1 || number > geometry.side_count) throw error("The image has no such side");
    walked = walk_side(source, side_start(number, geometry.header_in));
    path = folder_path(folder_name, folder_side_name(number) + "/" + std::string(kManifestName));
    const auto found = all.sides.find(number);
    if (found != all.sides.end()) {
      edits = &found->second;
      manifest = found->second.manifest;
    } else {
      // A side not edited yet starts from the manifest written of the image itself, read back, so
      // a first edit works on the same kind of value as keep() stores.
      manifest = read_manifest(write_manifest(number, walked.layout, walked.bytes), path);
    }
  }

  // The size to write for each line, by index: added bytes go before the image's stored size, and
  // a line with neither gets no entry.
  std::map<std::uint8_t, std::uint16_t> sizes(
      const std::map<std::uint8_t, std::vector<std::uint8_t>>& added) const {
    std::map<std::uint8_t, std::uint16_t> each;
    for (const manifest_file& line : manifest.files) {
      const auto data = added.find(line.index);
      if (data != added.end()) {
        // Capped before the cast to 16 bits, where 65536 bytes would otherwise become size 0.
        each[line.index] = static_cast<std::uint16_t>(
            std::min<std::size_t>(data->second.size(), kLargestFileSize));
      } else if (line.index < walked.layout.files.size()) {
        each[line.index] = static_cast<std::uint16_t>(walked.layout.files[line.index].stored_size);
      }
    }
    return each;
  }

  // Takes the added bytes as an argument, not from `edits`, so that a change not stored yet
  // already counts in the sizes.
  std::string text(const std::map<std::uint8_t, std::vector<std::uint8_t>>& added) const {
    return write_manifest(side_number(), walked.layout, walked.bytes, manifest, sizes(added));
  }

  // Searches from the end, so a folder name that itself contains "side" does no harm; stoi stops
  // at the slash behind the digits.
  std::int32_t side_number() const { return std::stoi(path.substr(path.rfind("side") + 4)); }

  // The manifest, edited as `edit` says, kept as the reader reads the text
  // the writer writes of it, with the files added `added`.
  void keep(page_edits& all, std::map<std::uint8_t, std::vector<std::uint8_t>> added) {
    // Must come before `added` is moved from, as the sizes in the text are taken from it.
    const std::string written = text(added);
    page_side_edits& kept = all.sides[side_number()];
    kept.manifest = read_manifest(written, path);
    kept.added = std::move(added);
  }

  // Returns a copy: an edit may change it and then be refused without touching the stored bytes.
  std::map<std::uint8_t, std::vector<std::uint8_t>> added() const {
    return edits ? edits->added : std::map<std::uint8_t, std::vector<std::uint8_t>>{};
  }

  // The lowest index from the side's counted files on that no line names.
  std::optional<std::uint8_t> next_free() const {
    // The counter is wider than a byte, since a byte could never pass FF and end the loop. With 5
    // files in the layout and a line for 05, the result is 06. Removing an added file frees its
    // index again; those of the image's own files are never given out.
    for (std::size_t index = walked.layout.files.size(); index <= 0xFF; ++index) {
      if (std::none_of(manifest.files.begin(), manifest.files.end(),
                       [&](const manifest_file& line) { return line.index == index; })) {
        return static_cast<std::uint8_t>(index);
      }
    }
    return std::nullopt;
  }
};

// Runs one edit as load, change, keep. `edit` gets the working copy and the added bytes, and
// refuses by throwing error, which skips keep() and so discards its changes.
template <typename Edit>
std::string edit_side(std::span<const std::uint8_t> image, page_edits& edits, std::int32_t side,
                      const std::string& folder_name, Edit edit) try {
  edited_side at(image, edits, side, folder_name);
  std::map<std::uint8_t, std::vector<std::uint8_t>> added = at.added();
  edit(at, added);
  at.keep(edits, std::move(added));
  return "";
} catch (const error& e) {
  return e.what();
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}

}  // namespace

std::string page_add_file(std::span<const std::uint8_t> image, page_edits& edits, std::int32_t side,
                          const std::string& id, const std::string& name, const std::string& kind,
                          const std::string& load, std::vector<std::uint8_t> data,
                          const std::string& folder_name) {
  return edit_side(image, edits, side, folder_name, [&](edited_side& at, auto& added) {
    const std::optional<std::uint8_t> index = at.next_free();
    if (!index) {
      throw error("Side " + std::to_string(side) +
                  " has no index left for a file: each from its counted files' to FF has a line");
    }
    // An empty name would leave the line without its name column.
    if (name.empty()) throw error("A file added needs a name, of 1 to 8 characters");
    // The line as a user would add it to files.txt, read as the expander
    // reads it: its words for a field that is wrong.
    const std::string line = digits(*index, 2) + " " + filled(id, 2) + " " + name_column(name) +
                             " " + filled(kind, 0) + " " + filled(load, 4) + " 0\n";
    // With index 05, id 6, name "A B" and load 200 typed, the new line starts 05 06 A\x20B and
    // ends 0200 0. That last 0 is a placeholder: keep() has the manifest written again with the
    // size from sizes().
    const side_manifest read = read_manifest(at.text(added) + line, at.path);
    at.manifest = read;
    // Stored only once the reader has accepted the line, and under the line's index, by which
    // sizes() and page_edited_folder find the data.
    added[*index] = std::move(data);
  });
}

std::string page_remove_file(std::span<const std::uint8_t> image, page_edits& edits,
                             std::int32_t side, std::size_t place, const std::string& folder_name) {
  return edit_side(image, edits, side, folder_name, [&](edited_side& at, auto& added) {
    // `place` is a position in the manifest, not a file index. A negative one from the page
    // arrives as a huge size_t, which this test refuses too.
    if (place >= at.manifest.files.size()) throw error("The side has no such file");
    // Comes first because the index is read from the line about to go. For one of the image's own
    // files it erases nothing; page_edited_folder sees that its line is missing.
    added.erase(at.manifest.files[place].index);
    at.manifest.files.erase(at.manifest.files.begin() + static_cast<std::ptrdiff_t>(place));
  });
}

std::string page_move_file(std::span<const std::uint8_t> image, page_edits& edits,
                           std::int32_t side, std::size_t place, int by,
                           const std::string& folder_name) {
  return edit_side(image, edits, side, folder_name, [&](edited_side& at, auto&) {
    // Signed, so place 0 moved by -1 gives -1 and is refused instead of wrapping. The added bytes
    // stay as they are, being keyed by index and not by position.
    const std::int64_t to = static_cast<std::int64_t>(place) + by;
    if (place >= at.manifest.files.size() || to < 0 ||
        to >= static_cast<std::int64_t>(at.manifest.files.size())) {
      throw error("The file cannot move there");
    }
    // Exchanges two lines and shifts none between them: A B C with place 0 moved by 2 becomes C B
    // A.
    std::swap(at.manifest.files[place], at.manifest.files[static_cast<std::size_t>(to)]);
  });
}

std::vector<folder_entry> page_edited_folder(std::span<const std::uint8_t> image,
                                             const page_edits& edits) {
  std::vector<folder_entry> entries;
  span_source source(image);
  const image_geometry geometry = read_geometry(source, "");
  // Of each edited side, by its folder's name, the .bin names of the held
  // files no line names any more: they are removed.
  std::map<std::string, std::set<std::string>> edited;
  for (const auto& [side, edit] : edits.sides) {
    // Makes the entry even if no file was removed: the extraction below takes a side's presence in
    // this map as the sign that it is edited.
    std::set<std::string>& removed = edited[folder_side_name(side)];
    const walked_side walked = walk_side(source, side_start(side, geometry.header_in));
    for (std::uint32_t index = 0; index < walked.layout.files.size(); ++index) {
      const file_layout& file = walked.layout.files[index];
      if (file.in_free_space()) break;  // and so are those behind it
      const bool lined =
          std::any_of(edit.manifest.files.begin(), edit.manifest.files.end(),
                      [&](const manifest_file& line) { return line.index == index; });
      // Must be built just as extract_files names the file, since the two are compared as strings
      // below.
      if (!lined) removed.insert(folder_file_name(index, file_name_field(walked.bytes, file)));
    }
  }
  // The files --extract writes of each edited side but those, and its
  // manifest.
  extract_files(source, geometry, [&](const extracted_file& file) {
    // Sides without edits add nothing to the folder. The manifest extracted from the image is left
    // out because the edited one is added below, and the side would otherwise have two.
    const auto side = edited.find(file.side_folder);
    if (side == edited.end() || file.manifest || side->second.contains(file.name)) return;
    entries.push_back({folder_path(file.side_folder, file.name),
                       std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end())});
  });
  for (const auto& [side, edit] : edits.sides) {
    // Walks the side again, because the writer needs its layout and bytes besides the manifest.
    edited_side at(image, edits, side, "");
    const std::string text = at.text(edit.added);
    entries.push_back({folder_side_name(side) + "/" + std::string(kManifestName),
                       std::vector<std::uint8_t>(text.begin(), text.end())});
    for (const manifest_file& line : edit.manifest.files) {
      const auto data = edit.added.find(line.index);
      // A line without added bytes is one of the image's own files, which the extraction above has
      // already put in.
      if (data == edit.added.end()) continue;
      entries.push_back(
          {folder_side_name(side) + "/" + folder_file_name(line.index, line.name), data->second});
    }
  }
  return entries;
}

// Works for a side without edits too, from the manifest made of the image. Nothing is kept, so
// asking for the lines does not mark the side as edited.
std::string page_side_lines(std::span<const std::uint8_t> image, const page_edits& edits,
                            std::int32_t side, const std::string& folder_name) try {
  const edited_side at(image, edits, side, folder_name);
  const std::map<std::uint8_t, std::vector<std::uint8_t>> added = at.added();
  const std::map<std::uint8_t, std::uint16_t> sizes = at.sizes(added);
  json out;
  out.open('{').key("side").value(side).key("lines").open('[');
  for (const manifest_file& line : at.manifest.files) {
    out.open('{').key("bin").value(folder_file_name(line.index, line.name));
    out.key("index").value(digits(line.index, 2)).key("id").value(digits(line.id, 2));
    out.key("kind").value(manifest_kind(line.kind));
    out.key("load").value(digits(line.load_address, 4));
    const auto size = sizes.find(line.index);
    // A line sizes() has no entry for shows as 0000.
    out.key("size").value(digits(size == sizes.end() ? 0 : size->second, 4));
    out.key("added").flag(added.contains(line.index)).close('}');
  }
  out.close(']');
  const std::optional<std::uint8_t> next = at.next_free();
  // Empty when no index is left, the case in which page_add_file refuses another file.
  out.key("next").value(next ? digits(*next, 2) : "");
  // Tells whether edits are stored for the side, not whether they change anything: a file moved
  // down and up again leaves it true.
  out.key("edited").flag(at.edits != nullptr);
  out.key("manifest").value(at.text(added)).close('}');
  return out.text();
} catch (const error& e) {
  return refused(e.what());
} catch (const std::bad_alloc&) {
  return refused(kOutOfMemory);
}

}  // namespace fds
