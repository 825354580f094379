// The expander's console program: the real streams and files around one run,
// then the pause.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "disk_edge/file_name.h"
#include "disk_edge/interrupts.h"
#include "expander/disk_files.h"
#include "expander/pause.h"
#include "expander/run.h"

namespace {

constexpr char kUsage[] =
    "usage: expander\n"
    "       expander [--header | --no-header] SOURCE COPY LIST\n"
    "       expander [--header | --no-header] --files DIR SOURCE COPY\n"
    "       expander --header | --no-header SOURCE COPY\n"
    "\n"
    "Writes an enlarged copy of an .fds disk image. Without arguments it asks four\n"
    "questions: the source image, the name of the copy, the expansion list naming\n"
    "the files to grow and their new sizes, and whether to add an image header\n"
    "(1 for yes). Answers can be piped in, one word each.\n"
    "\n"
    "With arguments it does the same without asking or pausing: --header adds an\n"
    "image header, --no-header leaves one out even when the source has one.\n"
    "--files takes the new contents of files from a folder that\n"
    "fdsinfo --extract wrote, instead of a list; there, a side's files.txt can\n"
    "also add, remove, move and retag its files. With two names and no list,\n"
    "--header and --no-header add or drop the image header alone, every other\n"
    "byte as it is.\n"
    "\n"
    "  fdsinfo IMAGE                shows each file's index and size\n"
    "  fdsinfo --list IMAGE         writes a list to start from\n"
    "  fdsinfo --check LIST IMAGE   says what the expander will do with a list\n"
    "  fdsinfo --extract IMAGE DIR  writes each file into DIR, to edit\n"
    "  fdsinfo --check DIR IMAGE    says what --files DIR will do\n"
    "  fdsinfo --verify IMAGE COPY --files DIR\n"
    "                               says whether COPY is what --files DIR writes\n"
    "\n"
    "More in the manual page: man expander once installed, or, in the source folder\n"
    "after a build, man -l build/doc/expander.1 (fdsinfo's: build/doc/fdsinfo.1).\n";

// The command line, when there is one: the options and the names.
struct command_line {
  fds::run_request request;
  bool help = false;
  bool version = false;
};

// Reads the arguments; nullopt for a usage mistake, which `mistake` names
// when the usage alone does not say it.
std::optional<command_line> parse(int argc, char** argv, std::string& mistake) {
  command_line parsed;
  std::vector<std::string> names;
  bool header = false;
  bool no_header = false;
  bool files = false;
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
    if (arg == "--header") {
      header = true;
    } else if (arg == "--no-header") {
      no_header = true;
    } else if (arg == "--files") {
      // Its folder is the name behind it, wherever it stands, as for
      // fdsinfo --verify.
      if (files || i + 1 == argc) return std::nullopt;
      files = true;
      parsed.request.folder = argv[++i];
    } else if (arg.starts_with("-") && arg != "-") {
      return std::nullopt;
    } else {
      names.push_back(arg);
    }
  }
  // Two names and a header option: the header alone changes.
  const bool header_alone = names.size() == 2 && (header || no_header) && !files;
  if ((header && no_header) || (names.size() != (files ? 2 : 3) && !header_alone)) {
    if (names.size() == 2 && !files && !header && !no_header) {
      mistake = "the LIST is missing: the order is SOURCE COPY LIST";
    }
    return std::nullopt;
  }
  using choice = fds::run_request::header_choice;
  parsed.request.header = header ? choice::add : no_header ? choice::leave_out : choice::as_source;
  parsed.request.names_by_place = true;
  if (header_alone) {
    parsed.request.header_alone = true;
    parsed.request.source = names[0];
    parsed.request.copy = names[1];
    parsed.request.list.clear();
    return parsed;
  }
  if (files) {
    parsed.request.source = names[0];
    parsed.request.copy = names[1];
    parsed.request.list.clear();
  } else {
    parsed.request.source = names[0];
    parsed.request.copy = names[1];
    parsed.request.list = names[2];
  }
  return parsed;
}

constexpr char kCommandUsage[] =
    "usage: expander [--header | --no-header] SOURCE COPY LIST\n"
    "       expander [--header | --no-header] --files DIR SOURCE COPY\n"
    "       expander --header | --no-header SOURCE COPY\n"
    "       expander              (asks its four questions)\n";

// Main's own endings, beside the run's (print_ending in expander/run.h).

// A usage mistake: what it is, when the usage alone does not say it, then
// the usage.
int usage_mistake(const std::string& mistake) {
  if (!mistake.empty()) std::cerr << "expander: " << mistake << "\n";
  std::cerr << kCommandUsage;
  return 2;
}

// Standard output that failed (a closed pipe, a full disk) fails the run.
int checked_output(int status) {
  if (std::cout << std::flush) return status;
  std::cerr << "expander: " << fds::console_failed().what() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fds::use_utf8_console();
  fds::utf8_arguments(argc, argv);
  std::optional<command_line> parsed;
  if (argc > 1) {
    std::string mistake;
    parsed = parse(argc, argv, mistake);
    if (!parsed) return usage_mistake(mistake);
    if (parsed->help || parsed->version) {
      std::cout << (parsed->help ? kUsage : "expander " FDS_VERSION "\n");
      return checked_output(0);
    }
  }
  fds::keep_standard_streams();
  fds::interrupts::install();
  std::ios::sync_with_stdio(false);  // the tool's own buffer; flushed before every read
  int status;
  {
    fds::disk_files files;  // a copy left unfinished is removed here
    // A copy written to standard output gets its bytes alone there; the
    // run's lines go to standard error.
    std::ostream& console =
        parsed && fds::is_standard_output(parsed->request.copy) ? std::cerr : std::cout;
    const fds::run_ending ending = parsed ? fds::expand(parsed->request, console, std::cerr, files)
                                          : fds::expand(std::cin, console, std::cerr, files);
    status = fds::print_ending(ending, console, std::cerr);
  }
  // The dialogue pauses; a command line does not.
  if (!parsed) fds::pause(std::cout);
  return checked_output(status);
}
