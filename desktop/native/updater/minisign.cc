/*
 * Parses minisign keys and signatures into fixed-size fields and checks a file against them. Both
 * parsers first reduce their input to plain lines through unwrap(), then decode the base64 lines
 * and check sizes before copying any bytes. Verification compares key ids, reads the file once,
 * checks the file signature and finally the signature over the trusted comment. Malformed text
 * throws, while a failed verification returns false.
 */
#include "native/updater/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "plimber/common/text.h"

namespace sorvena::updater {

namespace {

void init_sodium() {
  // sodium_init() may be called repeatedly and returns 1 when already done, so only a negative
  // result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::vector<unsigned char> base64_decode(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character without failing, so
  // comparing end with the end of the text is what rejects trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw std::invalid_argument("not base64");
  }
  out.resize(length);
  return out;
}

// Drops line ends and trailing blank lines but keeps blank lines in between, so line positions
// hold: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The multi-line text itself, or the text a single base64 value wraps.
std::vector<std::string> unwrap(const std::string& raw) {
  std::string text = plimber::trim(raw);
  if (plimber::starts_with(text, "untrusted comment:")) return lines_of(text);
  try {
    // A bare key line is valid base64 as well, so successful decoding proves nothing; only decoded
    // text that starts with the comment prefix counts as wrapped.
    auto decoded = base64_decode(text);
    std::string inner(decoded.begin(), decoded.end());
    if (plimber::starts_with(inner, "untrusted comment:")) return lines_of(inner);
  } catch (const std::invalid_argument&) {
  }
  // Every return yields at least one line, which parse_minisign_key relies on when it calls
  // back().
  return {text};
}

}  // namespace

MinisignKey parse_minisign_key(const std::string& text) {
  init_sodium();
  auto lines = unwrap(text);
  const std::string& line = lines.back();
  auto bytes = base64_decode(plimber::trim(line));
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the public key; the copies below
  // depend on this size.
  if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd')
    throw std::invalid_argument("not a minisign key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), bytes.data() + 2, 8);
  std::memcpy(key.public_key.data(), bytes.data() + 10, 32);
  return key;
}

MinisignSignature parse_minisign_signature(const std::string& text) {
  init_sodium();
  auto lines = unwrap(text);
  if (lines.size() != 4 || !plimber::starts_with(lines[0], "untrusted comment:")) {
    throw std::invalid_argument("not a minisign signature");
  }
  static const std::string kTrusted = "trusted comment: ";
  if (!plimber::starts_with(lines[2], kTrusted)) throw std::invalid_argument("no trusted comment");
  auto sig = base64_decode(plimber::trim(lines[1]));
  auto global = base64_decode(plimber::trim(lines[3]));
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (sig.size() != 74 || global.size() != 64) throw std::invalid_argument("bad signature length");
  MinisignSignature signature;
  signature.algorithm.assign(reinterpret_cast<const char*>(sig.data()), 2);
  if (signature.algorithm != "Ed" && signature.algorithm != "ED")
    throw std::invalid_argument("unknown algorithm");
  std::memcpy(signature.key_id.data(), sig.data() + 2, 8);
  std::memcpy(signature.signature.data(), sig.data() + 10, 64);
  // Not trimmed, because these characters go into the global signature's message and a lost space
  // would make it fail.
  signature.trusted_comment = lines[2].substr(kTrusted.size());
  std::memcpy(signature.global_signature.data(), global.data(), 64);
  return signature;
}

bool verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature,
                          const std::string& path) {
  init_sodium();
  // The id only tells which key was meant; a match proves nothing until the signatures are
  // checked.
  if (signature.key_id != key.key_id) return false;

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool prehashed = signature.algorithm == "ED";
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> whole;  // only for the legacy form, which signs the file itself
  unsigned char buffer[65536];
  bool read_ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_ok = false;
      break;
    }
    if (n == 0) break;
    // The prehashed form needs the same memory for any file size, while the legacy form holds the
    // whole file.
    if (prehashed) {
      crypto_generichash_update(&hash, buffer, static_cast<size_t>(n));
    } else {
      whole.insert(whole.end(), buffer, buffer + n);
    }
  }
  ::close(fd);
  if (!read_ok) return false;

  bool file_ok;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&hash, digest, sizeof digest);
    // In this form the signed message is the 64-byte digest, not the file.
    file_ok = crypto_sign_verify_detached(signature.signature.data(), digest, sizeof digest,
                                          key.public_key.data()) == 0;
  } else {
    file_ok = crypto_sign_verify_detached(signature.signature.data(), whole.data(), whole.size(),
                                          key.public_key.data()) == 0;
  }
  if (!file_ok) return false;

  // The message is the 64 signature bytes followed by the comment, which ties the comment to this
  // one signature: a comment taken from another signature fails here even though the file
  // signature held.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                     global_message.size(), key.public_key.data()) == 0;
}

}  // namespace sorvena::updater
