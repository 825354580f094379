// fdsinfo: shows what a disk image holds, or writes an expansion list to start
// from.
#include <iostream>
#include <string>
#include <vector>

#include "expander/disk_files.h"
#include "expander/messages.h"
#include "inspector/inspector.h"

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

// Says what is wrong, and how to call fdsinfo when `usage`.
int fail(const std::string& message, bool usage = false) {
  // The message goes to stderr, apart from the table or list on stdout. The 1 returned is what
  // main passes on as its exit status.
  std::cerr << "fdsinfo: " << message << "\n" << (usage ? kUsage : "");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string name;
  // Arguments are taken in order, so --help wins over whatever follows it, but not over a mistake
  // before it. A lone "-" is not refused as an option: it becomes the image's name.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--list") {
      list = true;
    } else if (arg.starts_with("-") && arg != "-") {
      return fail("unknown option " + arg, true);
    } else if (!name.empty()) {
      return fail("one image at a time", true);
    } else {
      name = arg;
    }
  }
  // An empty argument ends here too, since it leaves the name empty.
  if (name.empty()) return fail("no image named", true);

  std::vector<std::uint8_t> image;
  try {
    image = expander::read_whole_file(name);
  } catch (const expander::error& e) {
    return fail(e.what());
  }

  inspector::image_info info;
  if (!inspector::inspect(image, &info)) {
    return fail(name + " is too short to hold a side: " + std::to_string(image.size()) + " bytes");
  }
  if (!list) {
    std::cout << inspector::describe(info, name);
    return 0;
  }
#ifdef _WIN32
  // The list carries its own CR LF line ends.
  std::cout << std::flush;
  // In text mode the runtime writes each LF as CR LF, which would make CR CR LF of the list's line
  // ends. The flush comes first so that nothing buffered before is written in the new mode.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::int32_t> skipped;
  std::cout << inspector::starting_list(info, &skipped);
  // The warnings go to stderr, so a list redirected into a file stays free of them. The exit
  // status is still 0 when sides were left out.
  for (std::int32_t side : skipped) {
    std::cerr << "fdsinfo: side " << side << " has no side digit in a list and is left out\n";
  }
  return 0;
}
