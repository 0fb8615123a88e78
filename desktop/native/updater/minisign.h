// minisign public keys and signatures, checked with libsodium (Ed25519; "Ed" signs the file
// itself, "ED" its BLAKE2b-512 hash). A signature holds only when its key id is the key's, the
// file signature holds and the global signature over (signature || trusted comment) holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sorvena::updater {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

struct MinisignSignature {
  std::string algorithm;  // "Ed" or "ED"
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// Accepts the key line ("RW..."), the two-line key file text, or that text base64-encoded into
// one value (the update setting's form). Throws std::invalid_argument.
MinisignKey parse_minisign_key(const std::string& text);

// Accepts the four-line signature file text, or that text base64-encoded into one value.
// Throws std::invalid_argument.
MinisignSignature parse_minisign_signature(const std::string& text);

// Whether the signature holds for the file's contents under the key. False also when the file
// cannot be read.
bool verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature,
                          const std::string& path);

}  // namespace sorvena::updater
