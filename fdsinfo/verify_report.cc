/*
 * Builds the text report of a finished verification without comparing any image bytes itself. The
 * report opens with a verdict that also says what new contents were involved. For an unfaithful
 * copy the differences follow, grouped by side, then come the files that were given contents or
 * grew, the rebuilt sides and a closing total. Long lists are cut with a count of what was left
 * out, and the wording is narrowed when part of the copy could not be compared.
 */
#include "fdsinfo/verify_report.h"

#include <sstream>

#include "common/hex.h"
#include "common/shown_text.h"
#include "inspection/image_report.h"
#include "inspection/verify.h"

namespace fds {
namespace {

std::string side_number(std::int32_t side) {
  return hex_text(static_cast<std::uint32_t>(side)).str();
}

}  // namespace

std::string describe(const verification& result, const std::string& original_name,
                     const std::string& copy_name, const std::string& contents_name) {
  // Later lines use these two strings, not the raw parameters, so each name reads the same
  // throughout the report.
  const std::string original = shown(original_name);
  const std::string copy = shown(copy_name);
  // What the contents did to the copy, in words true of it: new contents,
  // or sides rebuilt without any, or nothing at all.
  bool new_contents = result.files_added > 0;
  for (const verified_file& file : result.files) new_contents = new_contents || file.contents_given;
  const std::string from =
      contents_name.empty() ? std::string("given") : "from " + shown(contents_name);
  std::string with;
  // Without given contents `with` stays empty, and the verdict names just the two images.
  if (!result.contents_given) {
  } else if (new_contents) {
    with = " with the new contents " + from;
  } else if (!result.rebuilt_sides.empty()) {
    with = result.rebuilt_sides.size() == 1 ? " with side " : " with sides ";
    for (std::size_t i = 0; i < result.rebuilt_sides.size(); ++i) {
      // Joins the numbers as in a sentence: sides 1, 2 and 3 give "1, 2 and 3", and two sides give
      // "1 and 2" with no comma.
      with += i == 0 ? "" : i + 1 == result.rebuilt_sides.size() ? " and " : ", ";
      with += side_number(result.rebuilt_sides[i]);
    }
    with += " rebuilt " + from;
  } else {
    with = contents_name.empty() ? " with no new contents given"
                                 : " with " + shown(contents_name) + " (it changes no file)";
  }
  std::ostringstream out;
  // The verdict first, with the differences; then the files that grew.
  if (result.faithful()) {
    out << copy << " is a faithful expansion of " << original << with << ".\n";
  } else {
    out << copy << " is not an expansion of " << original << with
        << " as the expander writes one:\n";
    // The differences are one flat list for all sides, and `next` runs on from side to side. This
    // needs them in the same order as result.sides, with no more marked as shown than the list
    // holds.
    std::size_t next = 0;  // the next difference to show
    std::uint64_t later = 0;
    std::uint64_t later_sides = 0;
    for (const side_differences& side : result.sides) {
      if (side.shown == 0) {
        // Behind the last difference shown.
        later += side.found;
        ++later_sides;
        continue;
      }
      for (std::uint64_t n = 0; n < side.shown; ++n) {
        const difference& d = result.differences[next++];
        out << "  " << d.what << " (";
        // A difference need not have a place in the original; then only the copy's offset is
        // printed.
        if (d.original_offset) {
          out << original << " offset "
              << hex_and_decimal(static_cast<std::int64_t>(*d.original_offset)) << ", ";
        }
        out << copy << " offset " << hex_and_decimal(static_cast<std::int64_t>(d.copy_offset))
            << ")";
        if (d.ends_side) out << "; side " << side_number(d.side) << " is not compared past it";
        out << "\n";
      }
      // A side whose differences were shown in part gets its own remainder line: 7 found and 3
      // shown leave 4 more. Sides with none shown are summed up together after the loop.
      if (side.found > side.shown) {
        out << "  and " << counted(side.found - side.shown, "more difference", "more differences")
            << " on side " << side_number(side.side) << ", not shown\n";
      }
    }
    if (later > 0) {
      out << "  and " << counted(later, "more difference", "more differences") << " on "
          << counted(later_sides, "later side", "later sides") << ", not shown\n";
    }
  }

  const auto size_change = [](const verified_file& file) {
    return "from " + hex_and_decimal(file.from) + " to " + hex_and_decimal(file.to);
  };
  const auto label = [](const verified_file& file) {
    return "side " + side_number(file.side) + ", file " + hex_text(file.index) + " " +
           printable(file.name) + ": ";
  };
  // A copy that is not an expansion may hold any sizes: its lists of files
  // are cut as its differences are.
  const std::uint64_t most_listed =
      result.faithful() ? result.files.size() : std::uint64_t{kDifferencesShown};
  // `listed` is the full count, not the number of lines written: 8 files with room for 5 give a
  // line about 3 more. At or below the limit nothing is written.
  const auto cut = [&out](std::uint64_t listed, std::uint64_t most, const char* what) {
    if (listed > most) {
      out << "  and " << count_text(listed - most) << " more " << what << ", not shown\n";
    }
  };
  bool any_grew = false;
  if (result.contents_given) {
    std::uint64_t given = 0;
    for (const verified_file& file : result.files) {
      if (!file.contents_given) continue;
      const bool grew = file.to > file.from;
      // Noted before the limit below is applied, so growth in a file that is not printed still
      // keeps "No file grew" out of the report.
      any_grew = any_grew || grew;
      if (given++ == 0) out << "Files given new contents (numbers are hexadecimal):\n";
      // Goes on counting past the limit, because cut needs the total.
      if (given > most_listed) continue;
      // The wording comes from two questions, whether the data was kept and whether the size rose:
      // kept data that grew says "grew from ... to ...", and replaced data that grew says "new
      // contents, grew from ... to ...". Whether the file is as expected is added separately.
      out << "  " << label(file)
          << (file.data_kept ? (grew ? "grew " + size_change(file) : std::string("unchanged"))
                             : (grew ? "new contents, grew " + size_change(file)
                                     : std::string("new contents")))
          << (file.as_given ? ", as expected\n" : ", not as expected\n");
    }
    // The subtraction wraps when fewer files are given than the limit, but cut then ignores the
    // wording. The result is 1 only when exactly one file was left out.
    cut(given, most_listed,
        given - most_listed == 1 ? "file given new contents" : "files given new contents");
  }
  std::uint64_t grown = 0;
  for (const verified_file& file : result.files) {
    // Files given contents were dealt with above, so they are passed over here and no file appears
    // in both lists.
    if (file.to <= file.from || (result.contents_given && file.contents_given)) continue;
    any_grew = true;
    if (grown++ == 0) {
      out << (result.contents_given ? "Other files that grew" : "Files that grew")
          << " (numbers are hexadecimal):\n";
    }
    if (grown <= most_listed) out << "  " << label(file) << size_change(file) << "\n";
  }
  cut(grown, most_listed, grown - most_listed == 1 ? "file that grew" : "files that grew");
  // Of the files behind a place where a side's layout was lost, nothing can
  // be said.
  const char* so_far = result.compared_whole ? "" : " in what could be compared";
  // A side rebuilt from its manifest is compared whole, not file by file.
  const bool rebuilt_only = result.files.empty() && !result.rebuilt_sides.empty();
  // Stays silent when sides were rebuilt and no files were listed, and when a comparison that was
  // cut off reached no file, since neither says anything about growth.
  if (!any_grew && !rebuilt_only && (result.compared_whole || !result.files.empty())) {
    out << "No file grew" << so_far << ".\n";
  }
  if (!result.rebuilt_sides.empty()) {
    out << (result.rebuilt_sides.size() == 1 ? "Side" : "Sides");
    for (std::size_t i = 0; i < result.rebuilt_sides.size(); ++i) {
      out << (i == 0 ? " " : ", ") << hex_text(static_cast<std::uint32_t>(result.rebuilt_sides[i]));
    }
    out << (result.rebuilt_sides.size() == 1 ? " is rebuilt from its manifest"
                                             : " are rebuilt from their manifests")
        << ", compared byte for byte.\n";
  }
  if (!result.faithful()) {
    const std::uint64_t shown_count = result.differences.size();
    out << "In all: " << counted(result.differences_found, "difference", "differences");
    // The number shown is added only when the list was cut; otherwise it would repeat the total.
    if (shown_count < result.differences_found) out << ", " << count_text(shown_count) << " shown";
    out << "; "
        << (result.files_differing == 0
                ? std::string("no file differs")
                : counted(result.files_differing, "file differs", "files differ"))
        << so_far << ".\n";
  }
  return out.str();
}

}  // namespace fds
