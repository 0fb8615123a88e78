// Test keys for the updater: minisign key pairs made with the real minisign tool.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace sorvena::updater::testing {

using nolika_test::read_file;

struct KeyPair {
  std::string public_file;  // path of the .pub file
  std::string secret_file;
  // The .pub text base64-encoded into one value, the form of the build setting.
  std::string setting() const {
    std::string text = read_file(public_file);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string value = encoded;
    g_free(encoded);
    return value;
  }
};

inline KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  KeyPair pair{(dir / (name + ".pub")).string(), (dir / (name + ".key")).string()};
  EXPECT_EQ(
      nolika_test::run_program({"minisign", "-G", "-W", "-f", "-p", pair.public_file, "-s", pair.secret_file})
          .exit_code,
      0);
  return pair;
}

// Signs file with the key; legacy selects the "Ed" form (the file itself is signed). Returns the
// signature file's text.
inline std::string sign(const KeyPair& key, const std::string& file, bool legacy = false,
                        const std::string& trusted_comment = "sorvena-desktop test") {
  std::string sig = file + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_file, "-m", file,
                                   "-x",       sig,  "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  EXPECT_EQ(nolika_test::run_program(argv).exit_code, 0);
  return read_file(sig);
}

inline std::string base64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string value = encoded;
  g_free(encoded);
  return value;
}

}  // namespace sorvena::updater::testing
