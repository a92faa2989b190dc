/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and turns the library's failure codes
 * into exceptions. A digest is started on construction, fed in any number of pieces by add and
 * finished by hex, which starts the next one, so one object can digest several inputs in turn.
 */
#include "admin/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace folian::admin {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  // Freeing null does nothing, so this also serves when the allocation in the constructor failed.
  ~Context() { EVP_MD_CTX_free(md); }
  void start() {
    if (EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("the SHA-256 digest cannot be started");
    }
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  if (context_->md == nullptr) throw std::bad_alloc();
  context_->start();
}

Sha256::~Sha256() = default;

void Sha256::add(const void* bytes, std::size_t size) {
  if (EVP_DigestUpdate(context_->md, bytes, size) != 1) {
    throw std::runtime_error("the SHA-256 digest cannot be computed");
  }
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) {
    throw std::runtime_error("the SHA-256 digest cannot be computed");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte goes first: 0xa7 gives "a7".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  // A finished context takes no more bytes until it is initialised again.
  context_->start();
  return text;
}

}  // namespace folian::admin
