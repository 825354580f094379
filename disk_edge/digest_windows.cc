// The digests from Windows' own cryptography, CNG (bcrypt).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "common/error.h"
#include "disk_edge/digest.h"

namespace fds {

// Handles start null and are set as the constructor gets them, so a constructor that throws
// halfway still releases just what it opened. The hash goes before the provider it was made from.
struct digest::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG length = 0;
  ~state() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

namespace {

[[noreturn]] void library_failed() {
  throw error("Can't compute a digest: the system's cryptographic library failed");
}

LPCWSTR algorithm_name(digest_kind kind) {
  switch (kind) {
    case digest_kind::md5:
      return BCRYPT_MD5_ALGORITHM;
    case digest_kind::sha1:
      return BCRYPT_SHA1_ALGORITHM;
    case digest_kind::sha256:
      return BCRYPT_SHA256_ALGORITHM;
  }
  return nullptr;
}

// NTSTATUS is signed: warnings and errors have the top bit set and so are negative.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

digest::digest(digest_kind kind) : state_(std::make_unique<state>()) {
  if (!succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, algorithm_name(kind), nullptr, 0))) {
    library_failed();
  }
  ULONG length = 0;
  ULONG got = 0;
  if (!succeeded(BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                                   reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0)) ||
      !succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    library_failed();
  }
  // Kept for value(), which sizes its buffer by it; the provider reports 32 for SHA-256.
  state_->length = length;
}

digest::~digest() = default;

void digest::add(std::span<const std::uint8_t> bytes) {
  // A call takes at most a ULONG's worth of bytes.
  constexpr std::size_t kMostAtOnce = std::numeric_limits<ULONG>::max();
  while (!bytes.empty()) {
    // 5 GiB goes in as 4294967295 bytes, then 1073741825; an empty span makes no call.
    const std::size_t piece = std::min(bytes.size(), kMostAtOnce);
    // The cast is needed because CNG declares its input pointer non-const, though it only reads
    // there.
    if (!succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()),
                                  static_cast<ULONG>(piece), 0))) {
      library_failed();
    }
    bytes = bytes.subspan(piece);
  }
}

std::vector<std::uint8_t> digest::value() {
  std::vector<std::uint8_t> bytes(state_->length);
  // The length must be the hash's own. This ends the hash object, which was not created reusable,
  // so no add() or second value() can follow.
  if (!succeeded(BCryptFinishHash(state_->hash, bytes.data(), state_->length, 0))) {
    library_failed();
  }
  return bytes;
}

}  // namespace fds
