#include "web/page_report.h"

#include <cctype>
#include <map>
#include <new>
#include <sstream>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_format/file_folder.h"
#include "disk_format/hardware_room.h"
#include "disk_format/side_plan.h"
#include "expander/memory_files.h"
#include "expansion_list/expansion_list.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"
#include "inspection/list_words.h"
#include "web/json_writer.h"

namespace fds {
namespace {

// Why no list can name the files of side `side`, which has no side digit.
std::string not_listable(std::int32_t side) {
  std::int32_t first = 1;
  while (side_digit(first)) ++first;
  return "A list cannot name the files of side " + hex_text(static_cast<std::uint32_t>(side)) +
         ": sides from " + hex_and_decimal(first) + " on have no side digit";
}

// Where each loader's room ends the side after its plan (the figures
// fdsinfo's table gives), for the picture's marks and the lines under it;
// none for a side the plan does not hold whole, for which it has none.
void write_limits(json& out, const side_plan& plan, bool held_whole) {
  out.key("limits").open('[');
  if (held_whole) {
    const std::int64_t used = static_cast<std::int64_t>(plan.content_length);
    const std::vector<std::string> lines = hardware_room_lines(plan.hardware);
    for (std::size_t k = 0; k < kLoaderCount; ++k) {
      out.open('{').key("name").value(kLoaders[k].name);
      out.key("room").value(plan.hardware[k]).key("at").value(used + plan.hardware[k]);
      out.key("text").value(lines[k]).close('}');
    }
  }
  out.close(']');
}

// What the side's bytes hold after its plan, in order, for the page's
// picture: the head, each counted file (what it had, then what it grows by),
// the files carried behind them, and the free room.
[[gnu::noinline]] void write_part(json& out, const char* kind, std::int64_t index,
                                  const std::string& name, std::int64_t bytes) {
  out.open('{').key("kind").value(kind).key("index").value(index);
  out.key("name").value(name).key("bytes").value(bytes).close('}');
}

void write_parts(json& out, const side_report& side, const side_plan& plan) {
  out.key("parts").open('[');
  if (side.not_a_disk_side.empty()) {
    const std::string none;
    write_part(out, "head", -1, none, kSideHeadLength);
    for (const planned_file& file : plan.files) {
      const std::string name = printable(file_name_of(side, file.index));
      write_part(out, "file", file.index, name, std::int64_t{kFileBlocksLength} + file.stored_size);
      if (file.new_size > file.stored_size) {
        write_part(out, "grown", file.index, name, file.new_size - file.stored_size);
      }
    }
    for (const carried_file& file : plan.layout.carried) {
      write_part(out, "carried", -1, printable(file.name),
                 std::int64_t{kFileBlocksLength} + file.size);
    }
    if (plan.room_left() > 0) write_part(out, "free", -1, none, plan.room_left());
  }
  out.close(']');
}

}  // namespace

std::string page_format() {
  json out;
  out.open('{');
  out.key("side_length").value(std::int64_t{kSideLength});
  out.key("out_of_memory").value(kOutOfMemory);
  out.key("hardware_heading").value(kHardwareRoomHeading);
  out.close('}');
  return out.text();
}

std::string page_report(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> list,
                        const file_folder& replaced, const page_names& names, bool findings,
                        std::int32_t only_side, const folder_in_memory* taken) {
  json out;
  out.open('{');
  try {
    // Every side, or the one a keystroke changed.
    image_report report;
    span_source source(bytes);
    report.geometry = read_geometry(source, names.image);
    for (std::int32_t n = 1; n <= report.geometry.side_count; ++n) {
      if (only_side == 0 || n == only_side) {
        report.sides.push_back(read_side_report(source, report.geometry, n));
      }
    }
    const expansion_list sizes(names.list, std::vector<std::uint8_t>(list.begin(), list.end()));
    size_sources sources;
    // A folder alone gives every size, as expander --files DIR reads it.
    if (!taken || !list.empty()) {
      sources.list = [&sizes]() -> const expansion_list& { return sizes; };
    }
    std::vector<planned_side> planned;  // for the list check
    std::string list_error;
    out.key("summary").value(image_summary(report.geometry, names.image));
    out.key("sides").open('[');
    for (const side_report& side : report.sides) {
      // The side's plan, as the expander makes it.
      const std::uint64_t start = side_start(side.number, report.geometry.header_in);
      section_reading from_folder;
      sources.folder = nullptr;
      if (taken || !replaced.sides.empty()) {
        // As the run reads them: the side's bytes for the files carried
        // behind the counted ones.
        span_source image(bytes);
        const walked_side walked = walk_side(image, start);
        from_folder = taken ? taken->read_side(side.number, walked.layout, walked.bytes).reading
                            : read_folder_side(replaced, side.number, walked.layout, walked.bytes);
        sources.folder = &from_folder;
      }
      planned.push_back(
          {plan_side(side.number, side.layout, sources, start, report.geometry.length),
           side.not_a_disk_side});
      const side_plan& plan = planned.back().plan;
      // A picked file's refusal is its row's, not the list's.
      const bool folder_refused = sources.folder && sources.folder->refusal;
      if (plan.list_refusal && !folder_refused && list_error.empty()) {
        list_error = plan.list_refusal->what();
      }
      const bool listable = side_digit(side.number).has_value();
      out.open('{').key("number").value(side.number);
      out.key("listable").flag(listable);
      out.key("not_listable").value(listable ? "" : not_listable(side.number));
      out.key("not_a_disk_side")
          .value(side.not_a_disk_side.empty() ? "" : not_a_disk_side(side, letter_case::capital));
      // A picked file that is refused by itself is refused in its row.
      std::vector<std::string> picked_refusals(plan.files.size());
      if (!taken && sources.folder && sources.folder->refusal) {
        const auto picked = replaced.sides.find(side.number);
        if (picked != replaced.sides.end()) {
          span_source image(bytes);
          const walked_side walked = walk_side(image, start);
          for (const auto& [index, file] : picked->second.files) {
            file_folder alone;
            alone.sides[side.number].files[index] = file;
            const section_reading one =
                read_folder_side(alone, side.number, walked.layout, walked.bytes);
            if (one.refusal && index < picked_refusals.size()) {
              picked_refusals[index] = one.refusal->what();
            }
          }
        }
      }
      // The side's warnings, as the run gives them, for a side it holds whole.
      const bool held_whole = side.not_a_disk_side.empty() && !plan.layout.missing;
      // What the table says of the side, as sentences; those of the files in
      // free space come first, one per file, and are said in its row.
      std::vector<std::string> said = side_warnings(side);
      for (std::string& sentence : said) {
        if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(sentence[0]));
        sentence += '.';
      }
      std::map<std::uint32_t, std::string> in_free_space;
      std::size_t free_space_said = 0;
      for (std::uint32_t i = 0; i < side.layout.files.size() && free_space_said < said.size();
           ++i) {
        if (side.layout.files[i].in_free_space()) in_free_space[i] = said[free_space_said++];
      }
      out.key("files").open('[');
      for (const planned_file& file : plan.files) {
        out.open('{')
            .key("index")
            .value(std::int64_t{file.index})
            .key("name")
            .value(printable(file_name_of(side, file.index)))
            .key("path")
            .value(folder_path(folder_side_name(side.number),
                               folder_file_name(file.index, file_name_of(side, file.index))))
            .key("kind")
            .value(kind_name(side.layout.files[file.index].kind))
            .key("stored")
            .value(file.stored_size)
            .key("stored_text")
            .value(hex_and_decimal(file.stored_size))
            .key("size")
            .value(file.listed && *file.listed != kNotListed ? *file.listed : file.stored_size)
            .key("refusal")
            .value(file.refusal ? file.refusal->what() : picked_refusals[file.index])
            .key("in_free_space")
            .flag(side.layout.files[file.index].in_free_space())
            .key("in_free_space_text")
            .value(in_free_space.contains(file.index) ? in_free_space[file.index] : "");
        out.key("load_warnings").open('[');
        for (const load_warning& load : plan.load_warnings) {
          if (held_whole && load.index == file.index) out.value(load.text);
        }
        out.close(']').close('}');
      }
      out.close(']');
      std::string refusal;
      if (side.not_a_disk_side.empty()) {
        if (plan.overflow) refusal = plan.overflow->what();
        if (plan.past_end) refusal = plan.past_end->what();
      }
      out.key("refusal").value(refusal);
      out.key("room").value(plan.room_left());
      // The side's room after its plan, as fdsinfo --check words it.
      out.key("room_text").value(room_left_words(plan.room_left(), letter_case::capital) + ".");
      write_parts(out, side, plan);
      write_limits(out, plan, held_whole);
      out.key("hardware_warning")
          .value(held_whole && plan.hardware_warning ? *plan.hardware_warning : "");
      out.key("warnings").open('[');
      for (std::size_t k = free_space_said; k < said.size(); ++k) out.value(said[k]);
      out.close(']').close('}');
    }
    out.close(']').key("list_error").value(list_error);
    // What fdsinfo --check finds in the list, for a list that says something.
    out.key("findings").open('[');
    if (findings && only_side == 0 && !list.empty()) {
      // The check judges the list by itself, also where files were picked.
      std::vector<planned_side> by_list;
      const bool folder = taken || !replaced.sides.empty();
      if (folder) by_list = planned_by_list(planned, sizes, report.geometry);
      const check_findings found = find_list_problems(folder ? by_list : planned, sizes);
      for (const std::string& text : warning_words(found)) out.value(text);
      for (const list_problem& note : found.notes) out.value(problem_words(note));
    }
    out.close(']');
  } catch (const error& e) {
    out = json();
    out.open('{').key("error").value(e.what());
  } catch (const std::bad_alloc&) {
    out = json();
    out.open('{').key("error").value(kOutOfMemory);
  }
  out.close('}');
  return out.text();
}

page_run page_expand(std::span<const std::uint8_t> image, std::span<const std::uint8_t> list,
                     bool header, const file_folder& replaced, const page_names& names,
                     const folder_in_memory* taken, const std::string& folder_name) try {
  memory_files files;
  // Three names of their own, whatever the user's files are called.
  page_names own = names;
  if (own.list == own.image) own.list += " (the list)";
  if (own.copy == own.image || own.copy == own.list) own.copy += " (the copy)";
  files.borrowed[own.image] = image;
  files.borrowed[own.list] = list;
  // The run as the dialogue makes it, the files the user picked as a folder.
  run_request request;
  request.source = own.image;
  request.copy = own.copy;
  request.list = own.list;
  if (taken) {
    // As expander --files DIR: no list, unless sizes were typed too.
    files.named_folders[folder_name] = taken;
    request.folder = folder_name;
    if (list.empty()) request.list.clear();
  } else if (!replaced.sides.empty()) {
    files.folders["files"] = replaced;
    request.folder = "files";
  }
  if (header) request.header = run_request::header_choice::add;
  std::ostringstream console;
  std::ostringstream warnings;
  page_run result;
  result.status = run(request, console, warnings, files);
  result.console = console.str();
  if (files.copy) result.copy = std::move(*files.copy);
  return result;
} catch (const std::bad_alloc&) {
  // Not even the image fits in memory twice: the run ends as the console
  // tool's does.
  page_run refused;
  refused.console = std::string(kOutOfMemory) + "\n";
  return refused;
}

std::string page_size_fault(const std::string& typed) {
  // As the size field of an entry "0,SIZE", whose characters start at 3.
  std::string entry = "0,";
  entry += typed;
  const entry_reading reading = read_entry(entry);
  if (reading.entry) return "";
  // Counted from the typed text's own first character.
  const std::string fault = describe(reading.fault, 3);
  std::string text = "\"";
  text += shown(typed);
  text += "\" is no size: ";
  text += fault;
  return text;
}

std::string page_list(const std::string& entries) {
  std::vector<listed_file> listed;
  std::istringstream lines(entries);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::int32_t side = 0;
    std::uint32_t index = 0;
    if (!(fields >> side >> index)) continue;
    std::string size;
    std::getline(fields >> std::ws, size);  // the rest of the line, blanks and all
    listed.push_back({side, index, size});
  }
  return make_list(listed).text;
}

}  // namespace fds
