#include "expander/run.h"

#include <istream>
#include <ostream>

#include "expander/disk_layout.h"
#include "expander/messages.h"
#include "expander/side_rewriter.h"
#include "expansion_list/expansion_list.h"

namespace expander {
namespace {

// Prints the prompt and reads one word into `reply`, which keeps its value
// when the input ends first.
void ask(std::istream& in, std::ostream& out, const char* prompt, std::string& reply) {
  out << prompt << std::flush;
  std::string word;
  if (in >> word) reply = std::move(word);
}

// Only a reply read as the decimal number 1 says yes.
bool ask_yes(std::istream& in, std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
  int answer = 0;
  return (in >> answer) && answer == 1;
}

int expand(std::ostream& out, run_files& files, const std::string& origfile,
           const std::string& expandfile, const std::string& direct, bool header_wanted) {
  const std::vector<std::uint8_t> source = files.read_source(origfile);
  files.open_copy(expandfile, origfile);

  out << hex(static_cast<std::uint32_t>(source.size())) << "\n";
  image_geometry geometry;
  if (!inspect_image(source, &geometry)) {
    throw error("Not a disk image: " + origfile + " is " +
                hex(static_cast<std::uint32_t>(source.size())) +
                " bytes long, neither whole sides nor a header and sides");
  }
  out << (geometry.header_by_length ? "Header found.\n" : "No header found.\n");
  out << "Disks left:" << hex(geometry.side_count) << "\n";

  if (geometry.header_in || header_wanted) files.write_copy(make_image_header(geometry.side_count));
  size_lookup lookup(
      direct, [&files](const std::string& name) { return files.read_list(name); }, out);
  rewrite_sides(
      source, geometry,
      [&lookup](std::int32_t side, std::int32_t index) { return lookup.checksize(side, index); },
      out, [&files](std::span<const std::uint8_t> side) { files.write_copy(side); });
  files.finish_copy();
  out << "Original game expanded.\n";
  return 0;
}

}  // namespace

int run(std::istream& in, std::ostream& out, run_files& files) {
  std::string origfile = kDefaultSource;
  std::string expandfile = kDefaultCopy;
  std::string direct = kDefaultList;

  out << "Vantrel.\n";
  ask(in, out, "Original game file:", origfile);
  ask(in, out, "Expand copy of game file as:", expandfile);
  ask(in, out, "List of files to be expanded:", direct);
  const bool header_wanted =
      ask_yes(in, out, "Add .fds header if not on original (1=yes, anything else=no)?");

  try {
    return expand(out, files, origfile, expandfile, direct, header_wanted);
  } catch (const error& failure) {
    out << failure.what() << "\n";
    return 1;
  }
}

}  // namespace expander
