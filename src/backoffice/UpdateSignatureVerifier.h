#pragma once
// Proves that an announced installer or package is the publisher's: the
// identity of the release (application, platform, version, size, SHA-256)
// must carry an Ed25519 signature by a key of the built-in trusted table.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TTrustedUpdateKey {
  std::string KeyId;      // the id manifests name in "signatureKeyId"
  std::string PublicKey;  // standard Base64 of the 32-byte Ed25519 public key
};

// 0 verifies; 1 no trusted key is configured; 2 signature or key id empty;
// 3 unknown key id or a key that is not 32 bytes; 4 the signature does not verify.
int VerifyUpdateSignature(const std::string& appCode, const std::string& platform, const std::string& version,
                          uint64_t packageSize, const std::string& sha256Hex, const std::string& signatureKeyId,
                          const std::string& signature);
// Only a verified signature is accepted: a build without a trusted key
// refuses every release instead of waving it through.
bool IsUpdateSignatureAccepted(int code);

// The exact text the publisher signs.
std::string BuildUpdateSignedText(const std::string& appCode, const std::string& platform, const std::string& version,
                                  uint64_t packageSize, const std::string& sha256Hex);

std::vector<TTrustedUpdateKey> TrustedUpdateKeys();
// Tests trust their own key pair; an empty list restores the built-in table.
void SetTrustedUpdateKeysForTests(const std::vector<TTrustedUpdateKey>& keys, bool useEmptyTable = false);

}  // namespace varnel
