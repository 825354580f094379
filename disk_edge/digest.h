// MD5, SHA-1 and SHA-256 as the system's own well-kept library computes them:
// libcrypto, linked statically, on Linux (digest_libcrypto.cc), CNG on Windows
// (digest_windows.cc). The rest of the tool sees only this interface.
#ifndef DISK_EDGE_DIGEST_H_
#define DISK_EDGE_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fds {

enum class digest_kind { md5, sha1, sha256 };

// A running digest: feed it the bytes in order, in pieces of any size, then
// take its value once. Distinct digests may be fed on distinct threads.
class digest {
 public:
  // Throws fds::error when the system's library cannot give one.
  explicit digest(digest_kind kind);
  ~digest();
  digest(const digest&) = delete;
  digest& operator=(const digest&) = delete;

  // Throws fds::error when the library fails.
  void add(std::span<const std::uint8_t> bytes);
  // The digest of all that was added: 16 bytes for MD5, 20 for SHA-1, 32 for
  // SHA-256. Call it once, after the last add.
  std::vector<std::uint8_t> value();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace fds

#endif  // DISK_EDGE_DIGEST_H_
