// The digests from libcrypto's EVP interface. It is told never to read a
// configuration file: the digests need none, and a program linked statically
// must not load modules a configuration names.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>

#include "common/error.h"
#include "disk_edge/digest.h"

namespace fds {

struct digest::state {
  EVP_MD_CTX* context = nullptr;
  ~state() { EVP_MD_CTX_free(context); }
};

namespace {

[[noreturn]] void library_failed() {
  throw error("Can't compute a digest: the system's cryptographic library failed");
}

const EVP_MD* algorithm(digest_kind kind) {
  switch (kind) {
    case digest_kind::md5:
      return EVP_md5();
    case digest_kind::sha1:
      return EVP_sha1();
    case digest_kind::sha256:
      return EVP_sha256();
  }
  return nullptr;
}

}  // namespace

digest::digest(digest_kind kind) : state_(std::make_unique<state>()) {
  static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  if (!ready) library_failed();
  state_->context = EVP_MD_CTX_new();
  if (!state_->context) throw std::bad_alloc();
  if (EVP_DigestInit_ex(state_->context, algorithm(kind), nullptr) != 1) library_failed();
}

digest::~digest() = default;

void digest::add(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) library_failed();
}

std::vector<std::uint8_t> digest::value() {
  std::vector<std::uint8_t> bytes(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, bytes.data(), &length) != 1) library_failed();
  bytes.resize(length);
  return bytes;
}

}  // namespace fds
