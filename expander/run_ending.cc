// How a run that has ended is worded: the line of its refusal or failure as
// the run's last, with its detail on standard error, or the list's warnings
// after a complete run (expander/run.h).
#include <new>
#include <ostream>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/shown_text.h"
#include "expander/run.h"
#include "inspection/list_words.h"

namespace fds {
namespace {

// What each warning on standard error starts with.
constexpr std::string_view kWarning = "expander: warning: ";

// The list's warnings after a complete run, a block at a time, then where
// to read more.
void print_warnings(const run_ending& ending, std::ostream& warnings) {
  write_warnings(warnings, kWarning, ending.found, ending.side_warnings);
  warnings << "expander: warning: fdsinfo --check " + shown(ending.checked) + " " +
                  shown(ending.source) + " says more\n";
}

// A refusal or failure: its line as the run's last, its detail, when it has
// one, behind it on `warnings`: standard output stays the dialogue's own.
int print_failure(std::ostream& out, std::ostream& warnings, const char* line,
                  const std::string& detail) {
  out << line << "\n";
  if (!detail.empty()) {
    out << std::flush;  // the line first, where both go to one terminal
    warnings << "expander: " << detail << "\n";
  }
  return 1;
}

}  // namespace

int print_ending(const run_ending& ending, std::ostream& out, std::ostream& warnings) {
  if (ending.out_of_memory) return print_failure(out, warnings, kOutOfMemory, "");
  if (ending.failure) {
    return print_failure(out, warnings, ending.failure->what(), ending.failure->detail());
  }
  if (!ending.warns()) return 0;
  try {
    print_warnings(ending, warnings);
  } catch (const std::bad_alloc&) {
    return print_failure(out, warnings, kOutOfMemory, "");
  }
  return 0;
}

}  // namespace fds
