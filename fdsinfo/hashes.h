// The figures that name a file in a patch's notes: its CRC-32, MD5, SHA-1 and
// SHA-256, of the whole file and of the image without its 16-byte header, as
// dump lists give them. Each file is read once, a window at a time: one pass
// feeds every digest, the digests working side by side on each window.
#ifndef FDSINFO_HASHES_H_
#define FDSINFO_HASHES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace fds {

// The figures of one run of bytes.
struct hash_figures {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  std::vector<std::uint8_t> md5;
  std::vector<std::uint8_t> sha1;
  std::vector<std::uint8_t> sha256;
};

struct file_hashes {
  hash_figures whole;
  // The bytes behind the image header; the whole file's figures when there
  // is no header.
  hash_figures headerless;
  // A disk image whose first byte shows a header in front of its sides, as
  // every mode reads one: its first 16 bytes are left out of `headerless`.
  bool header = false;
  // Why the file is no disk image, a sentence naming it, or "". Such a file
  // is hashed all the same, as it is: it has no header to leave out.
  std::string not_an_image;
};

// Reads all of `file` once, from its start; `name` names it in sentences.
// Throws fds::error when it cannot be read.
file_hashes hash_file(byte_source& file, const std::string& name);

// The block of lines for one file, in the layout scripts read:
//
//   file: NAME
//   size: 131016
//   header: yes (16 bytes, left out of the headerless figures)
//   crc32: 8 hex digits
//   md5: 32 hex digits
//   sha1: 40 hex digits
//   sha256: 64 hex digits
//   headerless-size: 131000
//   headerless-crc32: ...   and so on for md5, sha1, sha256
//
// then an empty line. Sizes are decimal, digests lowercase hexadecimal; NAME
// is shown as every message shows a name. Without a header the header line
// says the headerless figures are the whole file's, and they are there all
// the same.
std::string describe_hashes(const file_hashes& hashes, const std::string& name);

}  // namespace fds

#endif  // FDSINFO_HASHES_H_
