/*
 * Holds the table of fdsinfo's modes, with the checks and handlers its rows point to, and builds
 * the usage and help texts from the same rows. The command line's parser picks a row by its
 * option, counts the names against it, and then calls the row's check, which may refuse the
 * request or add to it. The handler runs after that: it opens or passes on the named files, leaves
 * the real work to the functions of the other headers, and returns a mode_result for main.cc to
 * word. A handler reports failure by throwing fds::error, except where a partial report is worth
 * printing.
 */
#include "fdsinfo/modes.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/image_file.h"
#include "disk_edge/whole_file.h"
#include "disk_format/disk_layout.h"
#include "disk_format/file_table.h"
#include "fdsinfo/check.h"
#include "fdsinfo/extract.h"
#include "fdsinfo/folder_check.h"
#include "fdsinfo/report.h"
#include "fdsinfo/verify_report.h"
#include "inspection/verify.h"

namespace fds {
namespace {

// The existing regular file `name`, to look at a few of its bytes; null
// when there is none.
std::unique_ptr<byte_source> look_at(const std::string& name) {
  return look_at_regular_file(name, file_path(name));
}

// True when `name` is an existing file that holds a disk side, as every
// mode reads one.
bool names_a_disk_image(const std::string& name) {
  // The look stands outside the try, so an error thrown while opening still leaves this function;
  // one thrown while reading counts as "no image". A null file ends the test before is_disk_image
  // is called.
  const std::unique_ptr<byte_source> file = look_at(name);
  try {
    return file && is_disk_image(*file);
  } catch (const error&) {
    return false;  // a read that fails is the mode's own to say
  }
}

// True when `name` is an existing file that starts as a BPS, IPS or UPS patch.
bool names_a_patch(const std::string& name) {
  const std::unique_ptr<byte_source> file = look_at(name);
  try {
    // Five bytes are enough to tell the three formats apart: IPS has the longest signature, the
    // five letters PATCH, while BPS1 and UPS1 take four.
    return file && format_by_contents(file->read(0, 5)).has_value();
  } catch (const error&) {
    return false;
  }
}

// True when the image `larger` is an expansion of the image `smaller` by
// their file tables (disk_format/file_table.h): the two names of an
// original and its copy given the other way round.
bool expands(const std::string& larger, const std::string& smaller) {
  // The smaller file is looked at only once the larger one is found, and a missing file on either
  // side gives false. Unlike the two tests above there is no try here, so a read error ends
  // --patch before write_patch has been called.
  const std::unique_ptr<byte_source> big = look_at(larger);
  const std::unique_ptr<byte_source> small = big ? look_at(smaller) : nullptr;
  return small && table_extends(*big, *small);
}

// Names in the wrong order: a disk image where the list or the folder goes.
void refuse_image_in_place_of(const std::string& name, const char* place, const char* what,
                              const char* order) {
  // A name that is missing or cannot be read passes this test, so that the mode's own reading of
  // it gives the error. The caller supplies the wording: the place the name stands in, what
  // belongs there, and the right order.
  if (names_a_disk_image(name)) {
    throw error(std::string(place) + " " + shown(name) + " is a disk image, not " + what +
                ": the order is " + order);
  }
}

// The usage checks of the modes that take them.

void refuse_empty_output(fdsinfo_request& request) {
  // Indexing is safe in these checks because parse has compared the number of names with the row's
  // before it calls them.
  if (request.names[1].empty()) throw usage_error("the output needs a name, not an empty one");
}

// --join takes its output first, unlike the other writing modes, so the name tested is the first
// one.
void refuse_empty_joined(fdsinfo_request& request) {
  if (request.names[0].empty()) throw usage_error("the output needs a name, not an empty one");
}

void refuse_empty_prefix(fdsinfo_request& request) {
  const std::string& prefix = request.names[1];
  // Tested apart from the folder case below, since an empty prefix has an empty file name too and
  // would otherwise be reported as a folder.
  if (prefix.empty()) throw usage_error("--split needs a prefix, not an empty one");
  // A prefix that ends in a folder ("out/", "/", on Windows "out\\" or "C:")
  // would give names that start with the dash, "out/-disk1.fds".
  if (file_path(prefix).filename().empty()) {
    // For "out/" the message says that it would give "out/-disk1.fds" and offers "out/game", which
    // writes "out/game-disk1.fds".
    throw usage_error("--split needs a prefix for the names, not a folder: " + shown(prefix) +
                      " would give " + shown(prefix + "-disk1.fds") + "; give " +
                      shown(prefix + "game") + " to write " + shown(prefix + "game-disk1.fds"));
  }
}

void refuse_empty_folder(fdsinfo_request& request) {
  if (request.names[1].empty()) {
    throw usage_error("--extract needs a folder's name, not an empty one");
  }
}

// Sets request.format from the ending of the patch's name; patch_mode hands that field to
// write_patch. This is why checks take a request they can change. An unknown ending is a usage
// error, given before any of the files is opened.
void choose_patch_format(fdsinfo_request& request) {
  const std::optional<patch_format> format = format_by_name(request.names[2]);
  if (!format) {
    throw usage_error("--patch writes a .bps, an .ips or a .ups patch: " + shown(request.names[2]) +
                      " ends in none of them");
  }
  request.format = *format;
}

// The handlers.

mode_result show_mode(const fdsinfo_request& request) {
  // A failure to open the image or read its geometry is not caught here: nothing could be shown
  // yet, so main reports the error alone.
  image_file image(request.names[0], kLargestHeldImage);
  const image_geometry geometry = read_geometry(image, request.names[0]);
  mode_report report{.text = image_summary(geometry, request.names[0])};
  // The sides read before one that fails are said all the same.
  try {
    // Sides are counted from 1. A side's text is added after it has been read and described in
    // full, so a side that fails leaves nothing half said in the report.
    for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
      report.text += describe_side(read_side_report(image, geometry, side));
    }
  } catch (const error& failure) {
    // The error travels inside the report instead of being thrown on, which would lose the text
    // gathered so far. The printer writes the text first, then the error, and gives status 1.
    report.stopped = failure;
  }
  return report;
}

mode_result list_mode(const fdsinfo_request& request) {
  image_file image(request.names[0], kLargestHeldImage);
  // Filled in two steps because the list is made from the image just read. Both are returned: the
  // printer writes the list to standard output and uses the image's side reports to name the sides
  // left out.
  made_list made{read_image(image, request.names[0]), {}};
  made.list = make_starting_list(made.image);
  return made;
}

mode_result check_mode(const fdsinfo_request& request) {
  const std::string& list_name = request.names[0];
  const std::string& image_name = request.names[1];
  refuse_image_in_place_of(list_name, "LIST", "a list or a folder",
                           "--check LIST IMAGE or --check DIR IMAGE");
  // With an error code, is_directory answers false instead of throwing when the name is missing or
  // cannot be examined. Such a name then goes to read_whole_file below as a list.
  std::error_code ec;
  if (std::filesystem::is_directory(file_path(list_name), ec)) {
    // A folder of edited files, where a list would be.
    image_file image(image_name, kLargestHeldImage);
    const check_result result = check_folder(image, image_name, list_name);
    return mode_report{.text = result.text, .clean = result.clean};
  }
  // The list is read before the image is opened, so when both names are bad it is the list's error
  // that is reported.
  const auto list = read_whole_file(list_name, kLargestList);
  image_file image(image_name, kLargestHeldImage);
  const check_result result =
      check_list(read_image(image, image_name), image_name, list, list_name);
  return mode_report{.text = result.text, .clean = result.clean};
}

// Tests the names before comparing: first for swapped ones, then for a copy that is no disk image.
// When the original is no image either, the second test is passed over and verify_expansion
// receives both files as they are.
mode_result verify_mode(const fdsinfo_request& request) {
  const std::string& original_name = request.names[0];
  const std::string& copy_name = request.names[1];
  image_file original(original_name, kLargestHeldImage);
  image_file copy(copy_name, kLargestHeldImage);
  // The names the other way round: the verdict on them would mean nothing.
  if (table_extends(original, copy)) {
    throw error("ORIGINAL " + shown(original_name) + " is an expansion of COPY " +
                shown(copy_name) + ", not its original: the order is --verify ORIGINAL COPY" +
                (request.folder ? " --files DIR" : ""));
  }
  // A copy that holds no disk side is refused as every mode refuses one,
  // once the original is known to be an image.
  if (is_disk_image(original) && !is_disk_image(copy)) {
    throw no_disk_side(copy_name, inspect_source(copy, copy_name));
  }
  // The folder's entries left alone are named as it is read.
  std::optional<folder_contents> contents;
  // The optional stays empty without --files, and verify_expansion then gets a null pointer. With
  // --files it must live until that call returns, since the call is given its address.
  if (request.folder) contents.emplace(*request.folder, std::cerr);
  const verification result =
      verify_expansion(original, copy, original_name, contents ? &*contents : nullptr);
  // The verdict becomes the exit status: the printer turns a clean report into 0 and another into
  // 1.
  return mode_report{.text = describe(result, original_name, copy_name,
                                      request.folder ? "the folder " + *request.folder : ""),
                     .clean = result.faithful()};
}

mode_result extract_mode(const fdsinfo_request& request) {
  refuse_image_in_place_of(request.names[1], "DIR", "a folder", "--extract IMAGE DIR");
  return extracted_files{extract(request.names[0], request.names[1])};
}

// The result of the swapped-names test does not stop the patch: it is written all the same, and
// the printer adds a warning with status 0. A hack that shrinks files may be meant, while --verify
// refuses the same order outright.
mode_result patch_mode(const fdsinfo_request& request) {
  // Told before the inputs are read, said once the patch is written.
  const bool shrinks = expands(request.names[0], request.names[1]);
  return written_patch{
      write_patch(request.names[0], request.names[1], request.names[2], request.format), shrinks};
}

mode_result apply_mode(const fdsinfo_request& request) {
  // Both tests must hold before the order is called wrong. A disk image given as PATCH beside an
  // ORIGINAL that is no patch goes on to write_patched.
  if (names_a_disk_image(request.names[0]) && names_a_patch(request.names[1])) {
    throw error("PATCH " + shown(request.names[0]) +
                " is a disk image, not a patch: the order is --apply PATCH ORIGINAL COPY");
  }
  return write_patched(request.names[0], request.names[1], request.names[2]);
}

// Sees one name at a time: the row's count of 0 makes main.cc call this once per name with a
// request holding that name alone. An error thrown here therefore costs one file's figures, and
// the remaining names are still hashed.
mode_result hash_mode(const fdsinfo_request& request) {
  const std::string& name = request.names[0];
  image_file image(name, kLargestHeldImage);
  file_hashes hashes = hash_file(image, name);
  // Figures of a file written to meanwhile name neither what was there nor
  // what is.
  if (image.changed()) throw changed_while_read(name);
  return hashes;
}

mode_result join_mode(const fdsinfo_request& request) {
  // The output is the first name and the images are the rest. The row asks for at least three
  // names, so the span holds two images or more.
  return join_images(request.names[0], std::span(request.names).subspan(1));
}

mode_result split_mode(const fdsinfo_request& request) {
  return split_image(request.names[0], request.names[1]);
}

mode_result to_qd_mode(const fdsinfo_request& request) {
  return written_qd{convert_to_qd(request.names[0], request.names[1])};
}

mode_result from_qd_mode(const fdsinfo_request& request) {
  return written_fds{convert_from_qd(request.names[0], request.names[1], request.header)};
}

constexpr mode_row kRows[] = {
    {
        .option = "",
        .usage = "[--list] IMAGE",
        .help = "Shows the sides and files of an .fds disk image: for each counted file its\n"
                "index (as an expansion list names it), file number, ID, name, load address,\n"
                "size and kind, then the room each side has left, and what the expander\n"
                "would not carry over.\n",
        .names = 1,
        .too_few = "no image named",
        .handler = show_mode,
    },
    {
        .option = "--list",
        .usage = "",
        .help = "  --list     write instead an expansion list naming every counted file with\n"
                "             its present size; edit the sizes of the files that need room\n",
        .names = 1,
        .too_few = "no image named",
        .handler = list_mode,
    },
    {
        .option = "--check",
        .usage = "--check LIST IMAGE\n"
                 "--check DIR IMAGE",
        .help = "  --check    read LIST as the expander reads it and say, against IMAGE, which\n"
                "             entries it uses, why it ignores the others, what it would\n"
                "             refuse, and the room each side has after; status 0 for a clean\n"
                "             list, 1 when it finds a problem; given a folder of files (DIR)\n"
                "             instead, say file by file what expander --files DIR would do\n",
        .names = 2,
        .too_few = "--check needs a list or a folder, and an image",
        .handler = check_mode,
    },
    {
        .option = "--verify",
        .usage = "--verify ORIGINAL COPY [--files DIR]",
        .help = "  --verify   say whether COPY is an expansion of ORIGINAL as the expander\n"
                "             writes one, and which files grew; status 1 when it is not;\n"
                "             with --files DIR, whether COPY is what expander --files DIR\n"
                "             writes from ORIGINAL\n",
        .names = 2,
        .too_few = "--verify needs an original and a copy",
        .handler = verify_mode,
    },
    {
        .option = "--extract",
        .usage = "--extract IMAGE DIR",
        .help = "  --extract  write each counted file's data into DIR/sideN/II-NAME.bin (II its\n"
                "             index in hex), and each file behind the counted files into\n"
                "             DIR/sideN/behind-KK-NAME.bin, with each side's manifest of\n"
                "             its files in DIR/sideN/files.txt; edit them, then let\n"
                "             expander --files DIR IMAGE COPY put them back\n",
        .names = 2,
        .too_few = "--extract needs an image and a folder",
        .check = refuse_empty_folder,
        .handler = extract_mode,
    },
    {
        .option = "--patch",
        .usage = "--patch ORIGINAL COPY PATCH",
        .help = "  --patch    write PATCH, which turns ORIGINAL into COPY: a BPS patch when its\n"
                "             name ends in .bps, an IPS patch for .ips, a UPS patch for .ups\n",
        .names = 3,
        .too_few = "--patch needs an original, a copy and a patch",
        .writes = true,
        .check = choose_patch_format,
        .handler = patch_mode,
    },
    {
        .option = "--apply",
        .usage = "--apply PATCH ORIGINAL COPY",
        .help = "  --apply    write COPY, what PATCH (BPS, IPS or UPS) makes of ORIGINAL; a BPS\n"
                "             or UPS patch for another original is refused, and a UPS patch\n"
                "             applied to its target gives its source\n",
        .names = 3,
        .too_few = "--apply needs a patch, an original and a copy",
        .writes = true,
        .handler = apply_mode,
    },
    {
        .option = "--hash",
        .usage = "--hash IMAGE...",
        .help = "  --hash     print for each IMAGE its size, CRC-32, MD5, SHA-1 and SHA-256,\n"
                "             of the whole file and of the image without its header, one\n"
                "             \"key: value\" line each, for a patch's notes and for scripts\n",
        .names = 0,
        .too_few = "--hash needs an image",
        .handler = hash_mode,
    },
    {
        .option = "--to-qd",
        .usage = "--to-qd IMAGE OUT.qd",
        .help = "  --to-qd    write IMAGE as a .qd: its sides as the expander's copy holds\n"
                "             them, each block followed by its CRC, each side 65536 bytes\n",
        .names = 2,
        .too_few = "--to-qd needs an image and a .qd to write",
        .writes = true,
        .check = refuse_empty_output,
        .handler = to_qd_mode,
    },
    {
        .option = "--from-qd",
        .usage = "--from-qd IN.qd OUT.fds [--header]",
        .help = "  --from-qd  write the .fds of a .qd, every CRC checked; --header gives it\n"
                "             an image header\n",
        .names = 2,
        .too_few = "--from-qd needs a .qd and an image to write",
        .writes = true,
        .check = refuse_empty_output,
        .handler = from_qd_mode,
    },
    {
        .option = "--join",
        .usage = "--join OUT IMAGE IMAGE...",
        .help = "  --join     write OUT, every side of the IMAGEs in order, behind an image\n"
                "             header when the first has one\n",
        .names = 3,
        .or_more = true,
        .too_few = "--join needs an output and two images or more",
        .writes = true,
        .check = refuse_empty_joined,
        .handler = join_mode,
    },
    {
        .option = "--split",
        .usage = "--split IMAGE PREFIX",
        .help = "  --split    write one image per disk of IMAGE, PREFIX-disk1.fds and on: the\n"
                "             sides that name one disk in their disk information blocks,\n"
                "             behind an image header when IMAGE has one\n",
        .names = 2,
        .too_few = "--split needs an image and a prefix",
        .writes = true,
        .check = refuse_empty_prefix,
        .handler = split_mode,
    },
};

}  // namespace

// The span views a constant array that lives as long as the program, so parse may keep a pointer
// to a row in the request and compare it with the address of the first.
std::span<const mode_row> mode_rows() { return kRows; }

std::string usage_text() {
  std::string text;
  for (const mode_row& row : kRows) {
    // Takes a row's usage apart line by line, since --check has two forms. A row with an empty
    // usage, as --list has, adds nothing; its form is already in the first row's line.
    for (std::string_view lines = row.usage; !lines.empty();) {
      // The last line has no line feed, so find gives npos and the minimum turns that into the
      // length of what is left.
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      // Both beginnings are 15 characters wide, so the forms line up under the first one.
      text += text.empty() ? "usage: fdsinfo " : "       fdsinfo ";
      text += lines.substr(0, end);
      text += "\n";
      // Skips the line feed as well, but no further than the end, which remove_prefix must not
      // pass. For --check the first line ends at 18 and 19 characters go; the second is 17 long,
      // so 17 go instead of 18 and the loop ends.
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  }
  return text;
}

// The first row's help is a paragraph of its own, set off by a blank line; the others follow in
// table order, so moving a row moves its help too.
std::string help_text() {
  std::string text = std::string(kRows[0].help) + "\n";
  for (const mode_row& row : mode_rows().subspan(1)) text += row.help;
  return text +
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "Usage mistakes end with status 2.\n";
}

}  // namespace fds
