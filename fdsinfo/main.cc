// fdsinfo: shows what a disk image holds, writes an expansion list to start
// from, checks a list before expanding, verifies a copy after, and converts
// an image to and from the .qd format. The modes are rows of
// fdsinfo/modes.h; here the command line is read, and what a mode did, or
// the error that stopped it, is worded on the console with the exit status.
#include <algorithm>
#include <iostream>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/hex.h"
#include "common/shown_text.h"
#include "disk_edge/file_name.h"
#include "disk_edge/interrupts.h"
#include "disk_format/disk_layout.h"
#include "disk_format/qd_image.h"
#include "fdsinfo/hashes.h"
#include "fdsinfo/modes.h"

namespace {

// The command line: a mode's request, or --help or --version.
struct command_line {
  fds::fdsinfo_request request;
  bool help = false;
  bool version = false;
};

// "one of --list, --check, ...": the message for two modes at once.
std::string one_mode_only() {
  std::string text;
  for (const fds::mode_row& row : fds::mode_rows()) {
    if (row.option.empty()) continue;
    text += (text.empty() ? "one of " : ", ") + std::string(row.option);
  }
  return text;
}

command_line parse(int argc, char** argv) {
  using fds::usage_error;
  command_line parsed;
  const std::span<const fds::mode_row> rows = fds::mode_rows();
  fds::fdsinfo_request& request = parsed.request;
  request.mode = &rows[0];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--version") {
      parsed.version = true;
      return parsed;
    }
    const auto named = std::find_if(rows.begin(), rows.end(), [&](const fds::mode_row& row) {
      return !row.option.empty() && row.option == arg;
    });
    if (named != rows.end()) {
      if (request.mode != &rows[0]) throw usage_error(one_mode_only());
      request.mode = &*named;
    } else if (arg == "--header") {
      request.header = true;
    } else if (arg == "--files") {
      if (request.folder) throw usage_error("one --files at a time");
      if (i + 1 == argc) throw usage_error("--files needs a folder");
      request.folder = argv[++i];
      if (request.folder->empty())
        throw usage_error("--files needs a folder's name, not an empty one");
    } else if (arg.starts_with("-") && arg != "-") {
      throw usage_error("unknown option " + arg);
    } else {
      request.names.push_back(arg);
    }
  }
  const fds::mode_row& mode = *request.mode;
  const std::size_t wanted = std::max<std::size_t>(mode.names, 1);
  if (request.names.size() < wanted) throw usage_error(mode.too_few);
  if (request.names.size() > wanted && mode.names != 0 && !mode.or_more) {
    throw usage_error(wanted == 1 ? "one image at a time" : "too many names");
  }
  if (request.folder && mode.option != "--verify") {
    throw usage_error("--files goes with --verify");
  }
  if (request.header && mode.option != "--from-qd") {
    throw usage_error("--header goes with --from-qd");
  }
  if (mode.check) mode.check(request);
  return parsed;
}

// The printer: the one place that turns what a mode did, or the error that
// stopped it, into console text and the exit status.

// The line a refusal or failure gives, and its detail behind it.
void print_error(const fds::error& e) {
  std::cout << std::flush;  // what came before it first, where both go to one terminal
  std::cerr << "fdsinfo: " << e.what() << (e.detail().empty() ? "" : ": ") << e.detail() << "\n";
}

// "Wrote ..." of the output named `name`.
std::string wrote(const std::string& name) { return "Wrote " + fds::shown(name); }

std::string sides_text(std::int32_t count) {
  return fds::counted(static_cast<std::uint64_t>(count), "side", "sides");
}

// The name a writing mode writes under: the last it is given, but --join's
// first.
const std::string& output_name(const fds::fdsinfo_request& request) {
  return request.mode->option == "--join" ? request.names.front() : request.names.back();
}

// Words each mode's result; returns the exit status.
class wording {
 public:
  explicit wording(const fds::fdsinfo_request& request)
      : names_(request.names),
        header_(request.header),
        // What a writing mode says of its output goes to standard error when
        // the output is standard output, so that it stays the file's bytes
        // alone.
        said_(request.mode->writes && fds::is_standard_output(output_name(request)) ? std::cerr
                                                                                    : std::cout) {}

  int operator()(const fds::mode_report& report) const {
    std::cout << report.text;
    if (report.stopped) {
      print_error(*report.stopped);
      return 1;
    }
    return report.clean ? 0 : 1;
  }

  int operator()(const fds::made_list& made) const {
    // The list carries its own CR LF line ends.
    std::cout << std::flush;
    fds::binary_standard_output();
    std::cout << made.list.text;
    for (const fds::side_report& side : made.image.sides) {
      if (!side.not_a_disk_side.empty()) {
        std::cerr << "fdsinfo: " << fds::not_a_disk_side(side) << "; it is left out\n";
      }
    }
    for (std::int32_t side : made.list.skipped) {
      std::cerr << "fdsinfo: side " << side << " has no side digit in a list and is left out\n";
    }
    return 0;
  }

  int operator()(const fds::file_hashes& hashes) const {
    std::cout << fds::describe_hashes(hashes, names_[0]);
    if (!hashes.not_an_image.empty()) {
      std::cout << std::flush;
      std::cerr << "fdsinfo: warning: " << hashes.not_an_image << "\n";
    }
    return 0;
  }

  int operator()(const fds::extracted_files& extracted) const {
    said_ << "Wrote " << fds::count_text(extracted.count)
          << (extracted.count == 1 ? " file" : " files") << " into " << fds::shown(names_[1])
          << "\n";
    return 0;
  }

  int operator()(const fds::written_patch& patch) const {
    const fds::patch_format format = patch.made.format;
    said_ << "Wrote "
          << (format == fds::patch_format::bps   ? "BPS"
              : format == fds::patch_format::ips ? "IPS"
                                                 : "UPS")
          << " patch " << fds::shown(names_[2]) << ", "
          << fds::counted(patch.made.size, "byte", "bytes") << ": it turns "
          << fds::shown(names_[0]) << " into " << fds::shown(names_[1]) << "\n";
    if (patch.shrinks) {
      said_ << std::flush;
      std::cerr << "fdsinfo: warning: ORIGINAL " << fds::shown(names_[0])
                << " is an expansion of COPY " << fds::shown(names_[1])
                << ": the patch shrinks its files; names swapped? The order is --patch "
                   "ORIGINAL COPY PATCH\n";
    }
    return 0;
  }

  int operator()(const fds::patched_image& image) const {
    if (!image.warning.empty()) std::cerr << "fdsinfo: warning: " << image.warning << "\n";
    said_ << wrote(names_[2]) << ", " << fds::counted(image.size, "byte", "bytes") << ": "
          << fds::shown(names_[0]) << " applied to " << fds::shown(names_[1]) << "\n";
    return 0;
  }

  int operator()(const fds::written_qd& qd) const {
    said_ << wrote(names_[1]) << ": " << sides_text(qd.converted.sides) << " of "
          << fds::hex_and_decimal(fds::kQdSideLength) << " bytes, each block followed by its CRC\n";
    return 0;
  }

  int operator()(const fds::joined_images& joined) const {
    said_ << wrote(names_[0]) << ": " << sides_text(joined.sides) << " of "
          << fds::counted(names_.size() - 1, "image", "images") << ", "
          << (joined.header ? "behind an image header" : "no image header") << "\n";
    return 0;
  }

  int operator()(const fds::split_images& split) const {
    for (const fds::split_disk& disk : split.disks) {
      const auto first = static_cast<std::uint32_t>(disk.sides.first);
      const auto last = static_cast<std::uint32_t>(disk.sides.first + disk.sides.count - 1);
      said_ << wrote(disk.name) << ": "
            << (first == last
                    ? "side " + fds::hex_text(first).str()
                    : "sides " + fds::hex_text(first).str() + " to " + fds::hex_text(last).str())
            << " of " << fds::shown(names_[0]) << ", "
            << (split.header ? "behind an image header" : "no image header") << "\n";
    }
    return 0;
  }

  int operator()(const fds::written_fds& image) const {
    for (const fds::zero_crc_side& side : image.converted.unchecked) {
      said_ << "Side " << fds::hex_text(static_cast<std::uint32_t>(side.side)).str() << ": "
            << fds::count_text(side.zero_crcs) << " of "
            << fds::counted(side.blocks, "block", "blocks")
            << (side.zero_crcs == 1 ? " has its" : " have their")
            << " CRC stored as zero, as some re-releases store them; taken unchecked\n";
    }
    said_ << wrote(names_[1]) << ": " << sides_text(image.converted.sides) << " of "
          << fds::hex_and_decimal(fds::kSideLength) << " bytes, "
          << (header_ ? "behind an image header" : "no image header") << "\n";
    return 0;
  }

 private:
  const std::vector<std::string>& names_;
  bool header_;
  std::ostream& said_;
};

int print(const fds::fdsinfo_request& request, const fds::mode_result& result) {
  return std::visit(wording(request), result);
}

// Runs the mode and prints what it did. A mode that takes its names one at a
// time prints each one's result as it comes; a name that fails is said so
// and the others go on, with status 1 at the end.
int run(const fds::fdsinfo_request& request) {
  const fds::mode_row& mode = *request.mode;
  if (mode.names != 0) return print(request, mode.handler(request));
  int status = 0;
  for (const std::string& name : request.names) {
    fds::fdsinfo_request one = request;
    one.names = {name};
    try {
      status = std::max(status, print(one, mode.handler(one)));
    } catch (const fds::error& e) {
      print_error(e);
      status = 1;
    }
  }
  return status;
}

// Standard output that failed (a full disk, a closed pipe) fails the run:
// a report nobody got is no success.
int checked_output(int status) {
  if (std::cout.flush()) return status;
  std::cerr << "fdsinfo: " << fds::console_failed().what() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fds::use_utf8_console();
  fds::utf8_arguments(argc, argv);
  try {
    const command_line parsed = parse(argc, argv);
    if (parsed.help) {
      std::cout << fds::usage_text() << "\n" << fds::help_text();
      return checked_output(0);
    }
    if (parsed.version) {
      std::cout << "fdsinfo " FDS_VERSION "\n";
      return checked_output(0);
    }
    if (parsed.request.mode->writes) fds::interrupts::install();
    return checked_output(run(parsed.request));
  } catch (const fds::usage_error& e) {
    std::cerr << "fdsinfo: " << e.what() << "\n" << fds::usage_text();
    return 2;
  } catch (const fds::error& e) {
    print_error(e);
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "fdsinfo: " << fds::kOutOfMemory << "\n";
    return 1;
  }
}
