// fdsinfo: shows what a disk image holds, or writes an expansion list to start
// from.
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/whole_file.h"
#include "fdsinfo/report.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char kUsage[] = "usage: fdsinfo [--list] IMAGE\n";

constexpr char kHelp[] =
    "Shows the sides and files of an .fds disk image: for each counted file its\n"
    "index (as an expansion list names it), file number, ID, name, load address,\n"
    "size and kind, then the room each side has left, and what the expander\n"
    "would not carry over.\n"
    "\n"
    "  --list   write instead an expansion list naming every counted file with its\n"
    "           present size; edit the sizes of the files that need room\n"
    "  --help   show this text\n";

struct options {
  bool help = false;
  bool list = false;
  std::string image;
};

// A mistake in how fdsinfo was called: the message, then the usage line.
struct usage_error : fds::error {
  using fds::error::error;
};

options parse(int argc, char** argv) {
  options chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      chosen.help = true;
      return chosen;
    }
    if (arg == "--list") {
      chosen.list = true;
    } else if (arg.starts_with("-") && arg != "-") {
      throw usage_error("unknown option " + arg);
    } else if (!chosen.image.empty()) {
      throw usage_error("one image at a time");
    } else {
      chosen.image = arg;
    }
  }
  if (chosen.image.empty()) throw usage_error("no image named");
  return chosen;
}

int show(const options& chosen) {
  if (chosen.help) {
    std::cout << kUsage << "\n" << kHelp;
    return 0;
  }
  const std::vector<std::uint8_t> image = fds::read_whole_file(chosen.image, fds::kLargestImage);
  const fdsinfo::image_report report = fdsinfo::read_image(image, chosen.image);
  if (!chosen.list) {
    std::cout << fdsinfo::describe(report, chosen.image);
    return 0;
  }
#ifdef _WIN32
  // The list carries its own CR LF line ends.
  std::cout << std::flush;
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const fdsinfo::starting_list list = fdsinfo::make_starting_list(report);
  std::cout << list.text;
  for (std::int32_t side : list.skipped) {
    std::cerr << "fdsinfo: side " << side << " has no side digit in a list and is left out\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return show(parse(argc, argv));
  } catch (const usage_error& e) {
    std::cerr << "fdsinfo: " << e.what() << "\n" << kUsage;
    return 1;
  } catch (const fds::error& e) {
    std::cerr << "fdsinfo: " << e.what() << "\n";
    return 1;
  }
}
