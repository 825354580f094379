// The wait on Windows: the command interpreter's own PAUSE.
#include <cstdlib>
#include <ostream>

#include "expander/pause.h"

namespace fds {

void pause(std::ostream& out) {
  out << std::flush;
  (void)std::system("PAUSE");
}

}  // namespace fds
