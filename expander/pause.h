// The wait at the end of every run, so that a user who started the tool in a
// window of its own can read what it said before the window closes.
#ifndef EXPANDER_PAUSE_H_
#define EXPANDER_PAUSE_H_

#include <iosfwd>

namespace fds {

// Where standard input is a terminal, prints a prompt on `out` and returns
// after one key press; input typed ahead of the prompt does not count, and
// what the key sends beyond its first byte is discarded. Where it
// is not (a pipe, a file), returns at once without printing anything. On
// Windows the command interpreter's own PAUSE does the waiting.
void pause(std::ostream& out);

}  // namespace fds

#endif  // EXPANDER_PAUSE_H_
