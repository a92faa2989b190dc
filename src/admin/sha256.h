#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace folian::admin {

// The SHA-256 digest of a run of bytes, computed by the system's crypto library (OpenSSL).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(const void* bytes, std::size_t size);
  // The digest of everything added, as 64 lower-case hex digits; the digest starts over.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace folian::admin
