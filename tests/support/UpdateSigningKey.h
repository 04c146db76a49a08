/*
 * Making the object creates the key files and registers the public half with the verifier; a
 * failed step returns early and leaves the public key empty, which Ready reports, so Ready has to
 * be asked before signing. Sign hands the message and the signature over through files in the
 * object's own folder, and SignRelease signs the text that BuildUpdateSignedText makes of the
 * release fields.
 */
#pragma once
// A release-signing key pair of the test's own, made and used with the
// openssl command line, and trusted by the verifier while the object lives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "backoffice/UpdateSignatureVerifier.h"
#include "core/AppCrypto.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel::test {

class TUpdateSigningKey {
 public:
  explicit TUpdateSigningKey(std::string keyId = "test-key-1") : keyId_(std::move(keyId)) {
    openssl_ = FindProgram("openssl");
    if (openssl_.empty()) return;
    priv_ = dir_.File("priv.pem");
    const std::string pub = dir_.File("pub.der");
    if (RunTool({openssl_, "genpkey", "-algorithm", "ed25519", "-out", priv_}).ExitCode != 0) return;
    if (RunTool({openssl_, "pkey", "-in", priv_, "-pubout", "-outform", "DER", "-out", pub}).ExitCode != 0) return;
    const std::string der = ReadAll(pub);
    if (der.size() < 32) return;
    // The DER form of an Ed25519 public key is 44 bytes, a 12-byte header and then the raw key, so
    // the last 32 bytes are the key itself.
    publicKeyBase64_ = Base64Encode(der.substr(der.size() - 32));
    SetTrustedUpdateKeysForTests({{keyId_, publicKeyBase64_}});
  }
  ~TUpdateSigningKey() { SetTrustedUpdateKeysForTests({}); }
  TUpdateSigningKey(const TUpdateSigningKey&) = delete;
  TUpdateSigningKey& operator=(const TUpdateSigningKey&) = delete;

  bool Ready() const { return !publicKeyBase64_.empty(); }
  const std::string& KeyId() const { return keyId_; }
  const std::string& PublicKeyBase64() const { return publicKeyBase64_; }

  // Base64 of the signature over exactly these bytes; empty on failure.
  std::string Sign(const std::string& message) const {
    const std::string in = dir_.File("msg.bin"), out = dir_.File("sig.bin");
    {
      // The block closes the file, so that the message is written out before openssl reads it.
      std::ofstream f(in, std::ios::binary | std::ios::trunc);
      f << message;
    }
    // The exit code is checked before reading, or a sig.bin left from an earlier call could pass
    // for this one.
    if (RunTool({openssl_, "pkeyutl", "-sign", "-rawin", "-inkey", priv_, "-in", in, "-out", out}).ExitCode != 0)
      return {};
    return Base64Encode(ReadAll(out));
  }

  std::string SignRelease(const std::string& appCode, const std::string& platform, const std::string& version,
                          uint64_t size, const std::string& sha256) const {
    return Sign(BuildUpdateSignedText(appCode, platform, version, size, sha256));
  }

 private:
  static std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  TTempDir dir_;
  std::string keyId_;
  std::string openssl_;
  std::string priv_;
  std::string publicKeyBase64_;
};

}  // namespace varnel::test
