// fdsinfo: shows what a disk image holds, writes an expansion list to start
// from, checks a list before expanding, verifies a copy after, and converts
// an image to and from the .qd format.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/image_file.h"
#include "disk_edge/interrupts.h"
#include "disk_edge/whole_file.h"
#include "disk_format/disk_layout.h"
#include "disk_format/file_table.h"
#include "fdsinfo/check.h"
#include "fdsinfo/extract.h"
#include "fdsinfo/folder_check.h"
#include "fdsinfo/hashes.h"
#include "fdsinfo/patch_files.h"
#include "fdsinfo/qd_convert.h"
#include "fdsinfo/report.h"
#include "fdsinfo/verify_report.h"
#include "inspection/verify.h"

namespace {

constexpr char kUsage[] =
    "usage: fdsinfo [--list] IMAGE\n"
    "       fdsinfo --check LIST IMAGE\n"
    "       fdsinfo --check DIR IMAGE\n"
    "       fdsinfo --verify ORIGINAL COPY [--files DIR]\n"
    "       fdsinfo --extract IMAGE DIR\n"
    "       fdsinfo --patch ORIGINAL COPY PATCH\n"
    "       fdsinfo --apply PATCH ORIGINAL COPY\n"
    "       fdsinfo --hash IMAGE...\n"
    "       fdsinfo --to-qd IMAGE OUT.qd\n"
    "       fdsinfo --from-qd IN.qd OUT.fds [--header]\n";

constexpr char kHelp[] =
    "Shows the sides and files of an .fds disk image: for each counted file its\n"
    "index (as an expansion list names it), file number, ID, name, load address,\n"
    "size and kind, then the room each side has left, and what the expander\n"
    "would not carry over.\n"
    "\n"
    "  --list     write instead an expansion list naming every counted file with\n"
    "             its present size; edit the sizes of the files that need room\n"
    "  --check    read LIST as the expander reads it and say, against IMAGE, which\n"
    "             entries it uses, why it ignores the others, what it would\n"
    "             refuse, and the room each side has after; status 0 for a clean\n"
    "             list, 1 when it finds a problem; given a folder of files (DIR)\n"
    "             instead, say file by file what expander --files DIR would do\n"
    "  --verify   say whether COPY is an expansion of ORIGINAL as the expander\n"
    "             writes one, and which files grew; status 1 when it is not;\n"
    "             with --files DIR, whether COPY is what expander --files DIR\n"
    "             writes from ORIGINAL\n"
    "  --extract  write each counted file's data into DIR/sideN/II-NAME.bin (II its\n"
    "             index in hex), and each file behind the counted files into\n"
    "             DIR/sideN/behind-KK-NAME.bin; edit them, then let\n"
    "             expander --files DIR IMAGE COPY put them back\n"
    "  --patch    write PATCH, which turns ORIGINAL into COPY: a BPS patch when its\n"
    "             name ends in .bps, an IPS patch for .ips\n"
    "  --apply    write COPY, what PATCH (BPS or IPS) makes of ORIGINAL; a BPS\n"
    "             patch for another original is refused\n"
    "  --hash     print for each IMAGE its size, CRC-32, MD5, SHA-1 and SHA-256,\n"
    "             of the whole file and of the image without its header, one\n"
    "             \"key: value\" line each, for a patch's notes and for scripts\n"
    "  --to-qd    write IMAGE as a .qd: its sides as the expander's copy holds\n"
    "             them, each block followed by its CRC, each side 65536 bytes\n"
    "  --from-qd  write the .fds of a .qd, every CRC checked; --header gives it\n"
    "             an image header\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Usage mistakes end with status 2.\n";

enum class mode {
  show,
  list,
  check,
  verify,
  extract,
  patch,
  apply,
  hash,
  to_qd,
  from_qd,
  help,
  version
};

// Each mode's option, how many names it takes (0: one or more), what a call
// with too few says, and whether it writes a file through a temporary one,
// which a signal must not leave behind.
struct mode_option {
  std::string_view option;
  mode chosen;
  std::size_t names;
  const char* too_few;
  bool writes = false;
};

constexpr mode_option kModes[] = {
    {"--list", mode::list, 1, "no image named"},
    {"--check", mode::check, 2, "--check needs a list or a folder, and an image"},
    {"--verify", mode::verify, 2, "--verify needs an original and a copy"},
    {"--extract", mode::extract, 2, "--extract needs an image and a folder"},
    {"--patch", mode::patch, 3, "--patch needs an original, a copy and a patch", true},
    {"--apply", mode::apply, 3, "--apply needs a patch, an original and a copy", true},
    {"--hash", mode::hash, 0, "--hash needs an image"},
    {"--to-qd", mode::to_qd, 2, "--to-qd needs an image and a .qd to write", true},
    {"--from-qd", mode::from_qd, 2, "--from-qd needs a .qd and an image to write", true},
};
constexpr mode_option kShow = {"", mode::show, 1, "no image named"};

struct options {
  mode chosen = mode::show;
  std::vector<std::string> names;
  std::optional<std::string> folder;  // --verify's --files DIR
  bool header = false;                // --from-qd's --header
  bool writes = false;                // the mode writes a file
};

// A mistake in how fdsinfo was called: the message, then the usage lines.
struct usage_error : fds::error {
  using fds::error::error;
};

// "one of --list, --check, ...": the message for two modes at once.
std::string one_mode_only() {
  std::string text = "one of ";
  for (const mode_option& m : kModes) {
    if (&m != kModes) text += ", ";
    text += m.option;
  }
  return text;
}

options parse(int argc, char** argv) {
  options parsed;
  const mode_option* chosen = &kShow;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      parsed.chosen = mode::help;
      return parsed;
    }
    if (arg == "--version") {
      parsed.chosen = mode::version;
      return parsed;
    }
    const auto named = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const mode_option& m) { return m.option == arg; });
    if (named != std::end(kModes)) {
      if (chosen != &kShow) throw usage_error(one_mode_only());
      chosen = named;
      parsed.chosen = named->chosen;
      parsed.writes = named->writes;
    } else if (arg == "--header") {
      parsed.header = true;
    } else if (arg == "--files") {
      if (parsed.folder) throw usage_error("one --files at a time");
      if (i + 1 == argc) throw usage_error("--files needs a folder");
      parsed.folder = argv[++i];
      if (parsed.folder->empty())
        throw usage_error("--files needs a folder's name, not an empty one");
    } else if (arg.starts_with("-") && arg != "-") {
      throw usage_error("unknown option " + arg);
    } else {
      parsed.names.push_back(arg);
    }
  }
  const std::size_t wanted = std::max<std::size_t>(chosen->names, 1);
  if (parsed.names.size() < wanted) {
    throw usage_error(chosen->too_few);
  }
  if (parsed.names.size() > wanted && chosen->names != 0) {
    throw usage_error(wanted == 1 ? "one image at a time" : "too many names");
  }
  if (parsed.folder && parsed.chosen != mode::verify) {
    throw usage_error("--files goes with --verify");
  }
  if (parsed.header && parsed.chosen != mode::from_qd) {
    throw usage_error("--header goes with --from-qd");
  }
  if ((parsed.chosen == mode::to_qd || parsed.chosen == mode::from_qd) && parsed.names[1].empty()) {
    throw usage_error("the output needs a name, not an empty one");
  }
  if (parsed.chosen == mode::patch && !fds::format_by_name(parsed.names[2])) {
    throw usage_error("--patch writes a .bps or an .ips patch: " + fds::shown(parsed.names[2]) +
                      " ends in neither");
  }
  if (parsed.chosen == mode::extract && parsed.names[1].empty()) {
    throw usage_error("--extract needs a folder's name, not an empty one");
  }
  return parsed;
}

// Says on standard error which sides are left out of a list.
void note_sides_left_out(const fds::image_report& report) {
  for (const fds::side_report& side : report.sides) {
    if (!side.not_a_disk_side.empty()) {
      std::cerr << "fdsinfo: " << fds::not_a_disk_side(side) << "; it is left out\n";
    }
  }
}

// The line a refusal or failure gives, and its detail behind it.
void print_error(const fds::error& e) {
  std::cout << std::flush;  // what came before it first, where both go to one terminal
  std::cerr << "fdsinfo: " << e.what() << (e.detail().empty() ? "" : ": ") << e.detail() << "\n";
}

// Each file's block of figures; a file that cannot be read is said so and the
// others go on, with status 1 at the end.
int print_hashes(const std::vector<std::string>& names) {
  int status = 0;
  for (const std::string& name : names) {
    try {
      fds::image_file image(name, fds::kLargestHeldImage);
      const fds::file_hashes hashes = fds::hash_file(image, name);
      // Figures of a file written to meanwhile name neither what was there
      // nor what is.
      if (image.changed()) {
        throw fds::changed_while_read(name);
      }
      std::cout << fds::describe_hashes(hashes, name);
      if (!hashes.not_an_image.empty()) {
        std::cout << std::flush;
        std::cerr << "fdsinfo: warning: " << hashes.not_an_image << "\n";
      }
    } catch (const fds::error& e) {
      print_error(e);
      status = 1;
    }
  }
  return status;
}

// The existing regular file `name`, to look at a few of its bytes; null
// when there is none.
std::unique_ptr<fds::byte_source> look_at(const std::string& name) {
  return fds::look_at_regular_file(name, fds::file_path(name));
}

// True when `name` is an existing file that holds a disk side, as every
// mode reads one.
bool names_a_disk_image(const std::string& name) {
  const std::unique_ptr<fds::byte_source> file = look_at(name);
  try {
    return file && fds::is_disk_image(*file);
  } catch (const fds::error&) {
    return false;  // a read that fails is the mode's own to say
  }
}

// True when `name` is an existing file that starts as a BPS or IPS patch.
bool names_a_patch(const std::string& name) {
  const std::unique_ptr<fds::byte_source> file = look_at(name);
  try {
    return file && fds::format_by_contents(file->read(0, 5)).has_value();
  } catch (const fds::error&) {
    return false;
  }
}

// True when the image `larger` is an expansion of the image `smaller` by
// their file tables (disk_format/file_table.h): the two names of an
// original and its copy given the other way round.
bool expands(const std::string& larger, const std::string& smaller) {
  const std::unique_ptr<fds::byte_source> big = look_at(larger);
  const std::unique_ptr<fds::byte_source> small = big ? look_at(smaller) : nullptr;
  return small && fds::table_extends(*big, *small);
}

// Names in the wrong order: a disk image where the list or the folder goes.
void refuse_image_in_place_of(const std::string& name, const char* place, const char* what,
                              const char* order) {
  if (names_a_disk_image(name)) {
    throw fds::error(std::string(place) + " " + fds::shown(name) + " is a disk image, not " + what +
                     ": the order is " + order);
  }
}

int run(const options& parsed) {
  // What a writing mode says of its output goes to standard error when the
  // output is standard output, so that it stays the file's bytes alone.
  std::ostream& report =
      parsed.writes && !parsed.names.empty() && fds::is_standard_output(parsed.names.back())
          ? std::cerr
          : std::cout;
  switch (parsed.chosen) {
    case mode::help:
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    case mode::version:
      std::cout << "fdsinfo " FDS_VERSION "\n";
      return 0;
    case mode::show: {
      fds::image_file image(parsed.names[0], fds::kLargestHeldImage);
      const fds::image_geometry geometry = fds::read_geometry(image, parsed.names[0]);
      std::cout << fds::image_summary(geometry, parsed.names[0]);
      for (std::int32_t side = 1; side <= geometry.side_count; ++side) {
        std::cout << fds::describe_side(fds::read_side_report(image, geometry, side));
      }
      return 0;
    }
    case mode::list: {
      fds::image_file image(parsed.names[0], fds::kLargestHeldImage);
      const fds::image_report report = fds::read_image(image, parsed.names[0]);
      // The list carries its own CR LF line ends.
      std::cout << std::flush;
      fds::binary_standard_output();
      const fds::starting_list list = fds::make_starting_list(report);
      std::cout << list.text;
      note_sides_left_out(report);
      for (std::int32_t side : list.skipped) {
        std::cerr << "fdsinfo: side " << side << " has no side digit in a list and is left out\n";
      }
      return 0;
    }
    case mode::check: {
      refuse_image_in_place_of(parsed.names[0], "LIST", "a list or a folder",
                               "--check LIST IMAGE or --check DIR IMAGE");
      std::error_code ec;
      if (std::filesystem::is_directory(fds::file_path(parsed.names[0]), ec)) {
        // A folder of edited files, where a list would be.
        fds::image_file image(parsed.names[1], fds::kLargestHeldImage);
        const fds::check_result result = fds::check_folder(image, parsed.names[1], parsed.names[0]);
        std::cout << result.text;
        return result.clean ? 0 : 1;
      }
      const auto list = fds::read_whole_file(parsed.names[0], fds::kLargestList);
      fds::image_file image(parsed.names[1], fds::kLargestHeldImage);
      const fds::check_result result = fds::check_list(fds::read_image(image, parsed.names[1]),
                                                       parsed.names[1], list, parsed.names[0]);
      std::cout << result.text;
      return result.clean ? 0 : 1;
    }
    case mode::extract: {
      refuse_image_in_place_of(parsed.names[1], "DIR", "a folder", "--extract IMAGE DIR");
      const std::uint64_t written = fds::extract(parsed.names[0], parsed.names[1]);
      std::cout << "Wrote " << fds::count_text(written) << (written == 1 ? " file" : " files")
                << " into " << fds::shown(parsed.names[1]) << "\n";
      return 0;
    }
    case mode::patch: {
      // Told before the inputs are read, said once the patch is written.
      const bool shrinks = expands(parsed.names[0], parsed.names[1]);
      const fds::made_patch made =
          fds::write_patch(parsed.names[0], parsed.names[1], parsed.names[2]);
      report << "Wrote " << (made.format == fds::patch_format::bps ? "BPS" : "IPS") << " patch "
             << fds::shown(parsed.names[2]) << ", " << fds::counted(made.size, "byte", "bytes")
             << ": it turns " << fds::shown(parsed.names[0]) << " into "
             << fds::shown(parsed.names[1]) << "\n";
      if (shrinks) {
        report << std::flush;
        std::cerr << "fdsinfo: warning: ORIGINAL " << fds::shown(parsed.names[0])
                  << " is an expansion of COPY " << fds::shown(parsed.names[1])
                  << ": the patch shrinks its files; names swapped? The order is --patch "
                     "ORIGINAL COPY PATCH\n";
      }
      return 0;
    }
    case mode::apply: {
      if (names_a_disk_image(parsed.names[0]) && names_a_patch(parsed.names[1])) {
        throw fds::error("PATCH " + fds::shown(parsed.names[0]) +
                         " is a disk image, not a patch: the order is --apply PATCH ORIGINAL COPY");
      }
      const std::uint64_t size =
          fds::write_patched(parsed.names[0], parsed.names[1], parsed.names[2]);
      report << "Wrote " << fds::shown(parsed.names[2]) << ", "
             << fds::counted(size, "byte", "bytes") << ": " << fds::shown(parsed.names[0])
             << " applied to " << fds::shown(parsed.names[1]) << "\n";
      return 0;
    }
    case mode::to_qd:
      report << fds::convert_to_qd(parsed.names[0], parsed.names[1]);
      return 0;
    case mode::from_qd:
      report << fds::convert_from_qd(parsed.names[0], parsed.names[1], parsed.header);
      return 0;
    case mode::hash:
      return print_hashes(parsed.names);
    case mode::verify: {
      fds::image_file original(parsed.names[0], fds::kLargestHeldImage);
      fds::image_file copy(parsed.names[1], fds::kLargestHeldImage);
      // The names the other way round: the verdict on them would mean nothing.
      if (fds::table_extends(original, copy)) {
        throw fds::error("ORIGINAL " + fds::shown(parsed.names[0]) + " is an expansion of COPY " +
                         fds::shown(parsed.names[1]) +
                         ", not its original: the order is --verify " + "ORIGINAL COPY" +
                         (parsed.folder ? " --files DIR" : ""));
      }
      // A copy that holds no disk side is refused as every mode refuses one,
      // once the original is known to be an image.
      if (fds::is_disk_image(original) && !fds::is_disk_image(copy)) {
        throw fds::no_disk_side(parsed.names[1], fds::inspect_source(copy, parsed.names[1]));
      }
      std::optional<fds::folder_contents> contents;
      if (parsed.folder) contents.emplace(*parsed.folder, std::cerr);
      const fds::verification result =
          fds::verify_expansion(original, copy, parsed.names[0], contents ? &*contents : nullptr);
      std::cout << fds::describe(result, parsed.names[0], parsed.names[1],
                                 parsed.folder ? "the folder " + *parsed.folder : "");
      return result.faithful() ? 0 : 1;
    }
  }
  return 0;
}

}  // namespace

// Standard output that failed (a full disk, a closed pipe) fails the run:
// a report nobody got is no success.
int checked_output(int status) {
  if (std::cout.flush()) return status;
  std::cerr << "fdsinfo: " << fds::console_failed().what() << "\n";
  return 1;
}

int main(int argc, char** argv) {
  fds::use_utf8_console();
  fds::utf8_arguments(argc, argv);
  try {
    const options parsed = parse(argc, argv);
    if (parsed.writes) fds::interrupts::install();
    return checked_output(run(parsed));
  } catch (const usage_error& e) {
    std::cerr << "fdsinfo: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const fds::error& e) {
    print_error(e);
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "fdsinfo: " << fds::kOutOfMemory << "\n";
    return 1;
  }
}
