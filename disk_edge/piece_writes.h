// Writing gathered pieces to an open file, past its stdio buffer: one call
// over all of them where the system takes that (writev), and on until every
// byte is out. One file per platform: piece_writes_posix.cc and
// piece_writes_windows.cc.
#ifndef DISK_EDGE_PIECE_WRITES_H_
#define DISK_EDGE_PIECE_WRITES_H_

#include <cstdio>

#include "common/byte_sink.h"

namespace fds {

// Writes every byte of `pieces`, in order, to `file`, whose buffer must be
// empty. False, with errno telling why, when they cannot all be written.
bool write_pieces(std::FILE* file, byte_pieces pieces);

}  // namespace fds

#endif  // DISK_EDGE_PIECE_WRITES_H_
