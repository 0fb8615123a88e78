/*
 * Checks the parsers and the verifier against key pairs and signatures produced during the run,
 * covering accepted forms, altered data and malformed text. The folder and both key pairs are
 * built once and shared by the whole suite, so a test must leave them unchanged.
 */
#include "native/updater/minisign.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "native/updater/updater_test_support.h"

namespace sorvena::updater {
namespace {

using nolika_test::TempFolder;
using nolika_test::write_file;
using namespace sorvena::updater::testing;

class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the key pairs are made inside it, and it is deleted last.
    dir_ = new TempFolder;
    good_ = new KeyPair(make_key_pair(dir_->path(), "good"));
    other_ = new KeyPair(make_key_pair(dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete good_;
    delete other_;
    delete dir_;
  }
  // Tests share one folder, so a name used twice overwrites the earlier file.
  std::string file(const std::string& name, const std::string& content) {
    auto path = (dir_->path() / name).string();
    write_file(path, content);
    return path;
  }
  static TempFolder* dir_;
  static KeyPair* good_;
  static KeyPair* other_;
};
TempFolder* MinisignTest::dir_;
KeyPair* MinisignTest::good_;
KeyPair* MinisignTest::other_;

TEST_F(MinisignTest, KeyIsReadInEveryForm) {
  std::string text = read_file(good_->public_file);
  // The key line alone, without the comment line above it.
  std::string line = text.substr(text.find('\n') + 1);
  MinisignKey from_setting = parse_minisign_key(good_->setting());
  for (const std::string& form : {text, line}) {
    MinisignKey key = parse_minisign_key(form);
    EXPECT_EQ(key.public_key, from_setting.public_key);
    EXPECT_EQ(key.key_id, from_setting.key_id);
  }
  EXPECT_THROW(parse_minisign_key(""), std::invalid_argument);
  // "AAAA" is valid base64 but decodes to 3 bytes, so the 42-byte check refuses it.
  EXPECT_THROW(parse_minisign_key("untrusted comment: x\nAAAA"), std::invalid_argument);
}

TEST_F(MinisignTest, GoodSignaturesHoldInBothForms) {
  MinisignKey key = parse_minisign_key(good_->setting());
  for (bool legacy : {false, true}) {
    // 200003 bytes exceed the verifier's 65536-byte buffer: three full reads leave 3395 bytes, so
    // the digest and the legacy copy are both assembled from several pieces.
    std::string path = file(legacy ? "legacy" : "prehashed", std::string(200000, 'x') + "end");
    std::string sig = sign(*good_, path, legacy);
    for (const std::string& form : {sig, base64(sig)}) {
      MinisignSignature signature = parse_minisign_signature(form);
      EXPECT_EQ(signature.algorithm, legacy ? "Ed" : "ED");
      EXPECT_TRUE(verify_minisign_file(key, signature, path)) << legacy;
    }
  }
}

TEST_F(MinisignTest, AnyChangeBreaksTheSignature) {
  MinisignKey key = parse_minisign_key(good_->setting());
  std::string path = file("package", "new executable");
  MinisignSignature signature = parse_minisign_signature(sign(*good_, path));

  // A changed file.
  std::string changed = file("changed", "new executablE");
  EXPECT_FALSE(verify_minisign_file(key, signature, changed));
  // A changed trusted comment (the global signature covers it).
  MinisignSignature comment = signature;
  // The file signature still holds here, so only the global check can refuse.
  comment.trusted_comment += " 9.9.9";
  EXPECT_FALSE(verify_minisign_file(key, comment, path));
  // Another key, even with the key id of ours written into its signature.
  MinisignSignature foreign = parse_minisign_signature(sign(*other_, path));
  EXPECT_FALSE(verify_minisign_file(key, foreign, path));
  // With the id overwritten the early id comparison passes, and the signature check itself has to
  // refuse.
  foreign.key_id = key.key_id;
  EXPECT_FALSE(verify_minisign_file(key, foreign, path));
  // Our key's file signature with the algorithm switched.
  MinisignSignature switched = signature;
  // "Ed" makes the verifier check the raw file bytes instead of their digest.
  switched.algorithm = "Ed";
  EXPECT_FALSE(verify_minisign_file(key, switched, path));
  // A file that is not there.
  EXPECT_FALSE(verify_minisign_file(key, signature, path + ".missing"));
}

TEST_F(MinisignTest, MalformedSignaturesAreRejected) {
  std::string path = file("p", "x");
  std::string sig = sign(*good_, path);
  EXPECT_THROW(parse_minisign_signature(""), std::invalid_argument);
  // rfind is needed because "untrusted comment" on the first line contains the same words; the cut
  // leaves two lines, not four.
  EXPECT_THROW(parse_minisign_signature(sig.substr(0, sig.rfind("trusted comment"))), std::invalid_argument);
  // A key file opens with the same comment prefix, so it is the line count that gives it away.
  EXPECT_THROW(parse_minisign_signature(read_file(good_->public_file)), std::invalid_argument);
}

}  // namespace
}  // namespace sorvena::updater
