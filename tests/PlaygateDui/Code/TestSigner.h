#pragma once
// Ed25519 key pairs made for a test run, and signatures in the text form the publisher puts
// beside a launcher package.
#include <openssl/evp.h>

#include <string>

namespace testing_support {

// An Ed25519 key pair made for the test run, and signatures in the published text form.
class TestSigner {
 public:
  TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~TestSigner() { EVP_PKEY_free(key_); }

  std::string PublicKeyHex() const {
    unsigned char raw[32];
    size_t size = sizeof(raw);
    EVP_PKEY_get_raw_public_key(key_, raw, &size);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    return hex;
  }

  std::string Sign(const std::string& bytes) const {
    unsigned char signature[64];
    size_t size = sizeof(signature);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    EVP_MD_CTX_free(context);
    unsigned char text[89];
    EVP_EncodeBlock(text, signature, 64);
    return reinterpret_cast<char*>(text);
  }

 private:
  EVP_PKEY* key_;
};

inline const TestSigner& Signer() {
  static const TestSigner* signer = new TestSigner;
  return *signer;
}

}  // namespace testing_support
