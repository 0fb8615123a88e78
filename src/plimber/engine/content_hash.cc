#include "plimber/common/file_handle.h"
#include "plimber/engine/content_hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/engine/file_error.h"

namespace plimber {

namespace {

constexpr size_t kBlock = 1048576;

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// Fetched once: the implicit fetch of EVP_sha256() looks the algorithm up under a lock shared by
// every thread, which on many cores costs more than hashing a small file.
const EVP_MD* sha256_algorithm() {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return algorithm;
}

Digest new_digest() {
  Digest ctx(EVP_MD_CTX_new());
  const EVP_MD* algorithm = sha256_algorithm();
  if (!ctx || !algorithm || EVP_DigestInit_ex(ctx.get(), algorithm, nullptr) != 1)
    throw Error("Не удалось подготовить вычисление SHA-256.");
  return ctx;
}

std::string finish_hex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw Error("Не удалось вычислить SHA-256.");
  static const char* hex = "0123456789abcdef";
  std::string out(length * 2, '0');
  for (unsigned i = 0; i < length; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  return out;
}

}  // namespace

ContentHash hash_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw file_error("Не удалось прочитать файл", path, errno);
  return hash_descriptor(fd.get(), path);
}

ContentHash hash_descriptor(int fd, const std::filesystem::path& path) {
  // One buffer per thread: plans hash on several threads at once. Left uninitialised, so a small
  // file touches only the pages it fills.
  thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlock]);
  Digest ctx = new_digest();
  ContentHash result;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw file_error("Не удалось прочитать файл", path, errno);
    }
    if (n == 0) break;
    // Read-ahead is worth asking for only where one read did not take it all.
    if (result.size == 0 && static_cast<size_t>(n) == kBlock)
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n));
    result.size += n;
  }
  result.sha256 = finish_hex(ctx.get());
  return result;
}

std::string sha256_hex(std::string_view bytes) {
  Digest ctx = new_digest();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish_hex(ctx.get());
}

}  // namespace plimber
