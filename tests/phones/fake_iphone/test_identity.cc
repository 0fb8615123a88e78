/*
 * Builds the key and certificate in memory on first use, then keeps the OpenSSL handles and their
 * PEM texts together, so both forms describe the same key.
 */
#include "test_identity.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace fake_iphone {

namespace {

// Takes over the BIO: the data pointer refers to the BIO's own buffer, so the text is copied
// before the free, and each caller needs a new BIO.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

TestIdentity make_identity() {
  TestIdentity identity;
  identity.key = EVP_RSA_gen(2048);
  if (!identity.key) throw std::runtime_error("RSA key generation failed");

  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, identity.key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fake iPhone"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // The signature covers the fields set above, so changes to them belong before this call.
  if (X509_sign(cert, identity.key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
  identity.certificate = cert;

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, identity.key, nullptr, nullptr, 0, nullptr, nullptr);
  identity.private_key_pem = bio_text(bio);
  bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  identity.certificate_pem = bio_text(bio);

  bio = BIO_new(BIO_s_mem());
  // "type-specific" selects PKCS#1; "SubjectPublicKeyInfo" would give a "PUBLIC KEY" block
  // instead.
  OSSL_ENCODER_CTX* encoder =
      OSSL_ENCODER_CTX_new_for_pkey(identity.key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
  if (!encoder || OSSL_ENCODER_to_bio(encoder, bio) != 1) throw std::runtime_error("public key encoding failed");
  OSSL_ENCODER_CTX_free(encoder);
  identity.rsa_public_key_pem = bio_text(bio);
  return identity;
}

}  // namespace

// Concurrent first callers wait for one initialization; if it throws, the next call tries again.
const TestIdentity& test_identity() {
  static const TestIdentity identity = make_identity();
  return identity;
}

}  // namespace fake_iphone
