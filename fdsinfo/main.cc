// fdsinfo: shows what a disk image holds, writes an expansion list to start
// from, checks a list before expanding, and verifies a copy after.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_name.h"
#include "common/hex.h"
#include "common/image_file.h"
#include "common/shown_text.h"
#include "common/whole_file.h"
#include "fdsinfo/check.h"
#include "fdsinfo/extract.h"
#include "fdsinfo/folder_check.h"
#include "fdsinfo/patch_files.h"
#include "fdsinfo/report.h"
#include "fdsinfo/verify.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char kUsage[] =
    "usage: fdsinfo [--list] IMAGE\n"
    "       fdsinfo --check LIST IMAGE\n"
    "       fdsinfo --check DIR IMAGE\n"
    "       fdsinfo --verify ORIGINAL COPY [--files DIR]\n"
    "       fdsinfo --extract IMAGE DIR\n"
    "       fdsinfo --patch ORIGINAL COPY PATCH\n"
    "       fdsinfo --apply PATCH ORIGINAL COPY\n";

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
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Usage mistakes end with status 2.\n";

enum class mode { show, list, check, verify, extract, patch, apply, help, version };

struct options {
  mode chosen = mode::show;
  std::vector<std::string> names;
  std::optional<std::string> folder;  // --verify's --files DIR
};

// A mistake in how fdsinfo was called: the message, then the usage lines.
struct usage_error : fds::error {
  using fds::error::error;
};

options parse(int argc, char** argv) {
  options parsed;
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
    if (arg == "--list" || arg == "--check" || arg == "--verify" || arg == "--extract" ||
        arg == "--patch" || arg == "--apply") {
      if (parsed.chosen != mode::show) {
        throw usage_error("one of --list, --check, --verify, --extract, --patch, --apply");
      }
      parsed.chosen = arg == "--list"      ? mode::list
                      : arg == "--check"   ? mode::check
                      : arg == "--extract" ? mode::extract
                      : arg == "--patch"   ? mode::patch
                      : arg == "--apply"   ? mode::apply
                                           : mode::verify;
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
  const std::size_t wanted = parsed.chosen == mode::patch || parsed.chosen == mode::apply ? 3
                             : parsed.chosen == mode::check || parsed.chosen == mode::verify ||
                                     parsed.chosen == mode::extract
                                 ? 2
                                 : 1;
  if (parsed.names.size() < wanted) {
    throw usage_error(
        parsed.chosen == mode::check     ? "--check needs a list or a folder, and an image"
        : parsed.chosen == mode::verify  ? "--verify needs an original and a copy"
        : parsed.chosen == mode::extract ? "--extract needs an image and a folder"
        : parsed.chosen == mode::patch   ? "--patch needs an original, a copy and a patch"
        : parsed.chosen == mode::apply   ? "--apply needs a patch, an original and a copy"
        : parsed.names.empty()           ? "no image named"
                                         : "");
  }
  if (parsed.names.size() > wanted) {
    throw usage_error(wanted == 1 ? "one image at a time" : "too many names");
  }
  if (parsed.folder && parsed.chosen != mode::verify) {
    throw usage_error("--files goes with --verify");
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

int run(const options& parsed) {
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
#ifdef _WIN32
      // The list carries its own CR LF line ends.
      std::cout << std::flush;
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      const fds::starting_list list = fds::make_starting_list(report);
      std::cout << list.text;
      note_sides_left_out(report);
      for (std::int32_t side : list.skipped) {
        std::cerr << "fdsinfo: side " << side << " has no side digit in a list and is left out\n";
      }
      return 0;
    }
    case mode::check: {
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
      const std::uint64_t written = fds::extract(parsed.names[0], parsed.names[1]);
      std::cout << "Wrote " << fds::count_text(written) << (written == 1 ? " file" : " files")
                << " into " << fds::shown(parsed.names[1]) << "\n";
      return 0;
    }
    case mode::patch: {
      const fds::made_patch made =
          fds::write_patch(parsed.names[0], parsed.names[1], parsed.names[2]);
      std::cout << "Wrote " << (made.format == fds::patch_format::bps ? "BPS" : "IPS") << " patch "
                << fds::shown(parsed.names[2]) << ", " << fds::counted(made.size, "byte", "bytes")
                << ": it turns " << fds::shown(parsed.names[0]) << " into "
                << fds::shown(parsed.names[1]) << "\n";
      return 0;
    }
    case mode::apply: {
      const std::uint64_t size =
          fds::write_patched(parsed.names[0], parsed.names[1], parsed.names[2]);
      std::cout << "Wrote " << fds::shown(parsed.names[2]) << ", "
                << fds::counted(size, "byte", "bytes") << ": " << fds::shown(parsed.names[0])
                << " applied to " << fds::shown(parsed.names[1]) << "\n";
      return 0;
    }
    case mode::verify: {
      fds::image_file original(parsed.names[0], fds::kLargestHeldImage);
      fds::image_file copy(parsed.names[1], fds::kLargestHeldImage);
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
    return checked_output(run(parse(argc, argv)));
  } catch (const usage_error& e) {
    std::cerr << "fdsinfo: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const fds::error& e) {
    std::cerr << "fdsinfo: " << e.what() << (e.detail().empty() ? "" : ": ") << e.detail() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "fdsinfo: " << fds::kOutOfMemory << "\n";
    return 1;
  }
}
