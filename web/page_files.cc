#include "web/page_files.h"

#include <new>
#include <sstream>

#include "common/byte_source.h"
#include "common/error.h"
#include "disk_format/side_plan.h"
#include "fdsinfo/check.h"
#include "fdsinfo/extracted_files.h"
#include "fdsinfo/folder_findings.h"
#include "inspection/image_report.h"
#include "inspection/list_check.h"
#include "web/json_writer.h"

namespace fds {
namespace {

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
  extract_files(source, geometry, [&](const extracted_file& file) {
    out.open('{').key("path").value(folder_path(file.side_folder, file.name));
    out.key("bytes").value(static_cast<std::int64_t>(file.bytes.size())).close('}');
    made.bytes.insert(made.bytes.end(), file.bytes.begin(), file.bytes.end());
  });
  out.close(']').close('}');
  made.json = out.text();
  return made;
} catch (const error& e) {
  return {refused(e.what()), {}};
} catch (const std::bad_alloc&) {
  return {refused(kOutOfMemory), {}};
}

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
      const std::string said = side_folder + ": refused";
      for (const std::string& line : lines) {
        if (line.starts_with(said)) sides_refused.push_back(line);
      }
    }
    for (const folder_file_finding& file : side.files) {
      const std::string path = side_folder + "/" + file.name;
      std::string text;
      for (const std::string& line : lines) {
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
    bool said = false;
    for (const std::string& row : in_rows) said = said || row == line;
    if (!said) out.value(line);
  }
  out.close(']').key("ignored").open('[');
  for (const std::string& line : block(checked.text, "Left alone:")) out.value(line);
  out.close(']');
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

}  // namespace fds
