// One RSA key and a self-signed certificate, made once per process, that the fake iPhone uses
// for everything that needs one: its TLS server side, its device certificate, and the host
// side of the pair record it hands out when it plays an already trusted phone.
// libimobiledevice does not verify the device's certificate, so one identity serves all roles.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace fake_iphone {

struct TestIdentity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  std::string private_key_pem;  // PKCS#8
  std::string certificate_pem;
  std::string rsa_public_key_pem;  // PKCS#1 "RSA PUBLIC KEY", the form lockdownd gives
};

const TestIdentity& test_identity();

}  // namespace fake_iphone
