/*
 * Checks a release's signature by rebuilding the signed text from its identity and verifying it
 * with Ed25519 under a key from the trusted table. The table holds the key built in at compile
 * time unless tests have put another in its place; g_keysLock guards that swap, and callers work
 * on a copy.
 */
#include "backoffice/UpdateSignatureVerifier.h"

#include <mutex>
#include <optional>

#include "core/AppCrypto.h"
#include "core/StrUtils.h"

#ifndef VARNEL_UPDATE_KEY_ID
#error "VARNEL_UPDATE_KEY_ID must name the release-signing key"
#endif
#ifndef VARNEL_UPDATE_PUBLIC_KEY
#error "VARNEL_UPDATE_PUBLIC_KEY must hold the release-signing public key"
#endif

namespace varnel {

namespace {

const TTrustedUpdateKey kBuiltInKeys[] = {{VARNEL_UPDATE_KEY_ID, VARNEL_UPDATE_PUBLIC_KEY}};
static_assert(sizeof(VARNEL_UPDATE_KEY_ID) > 1 && sizeof(VARNEL_UPDATE_PUBLIC_KEY) > 1,
              "the trusted update-key table has no entry");

std::mutex g_keysLock;
// Unset means the built-in table; set but empty means a table without keys, for which
// VerifyUpdateSignature returns 1.
std::optional<std::vector<TTrustedUpdateKey>> g_testKeys;

bool DecodeBase64(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (!Base64Decode(text, bytes)) {
    bytes.clear();
    return false;
  }
  return true;
}

TCryptoBytes ToBytes(const std::string& s) { return TCryptoBytes(s.begin(), s.end()); }

}  // namespace

std::vector<TTrustedUpdateKey> TrustedUpdateKeys() {
  std::lock_guard<std::mutex> g(g_keysLock);
  if (g_testKeys) return *g_testKeys;
  return std::vector<TTrustedUpdateKey>(std::begin(kBuiltInKeys), std::end(kBuiltInKeys));
}

void SetTrustedUpdateKeysForTests(const std::vector<TTrustedUpdateKey>& keys, bool useEmptyTable) {
  std::lock_guard<std::mutex> g(g_keysLock);
  if (keys.empty() && !useEmptyTable)
    g_testKeys.reset();
  else
    g_testKeys = keys;
}

std::string BuildUpdateSignedText(const std::string& appCode, const std::string& platform, const std::string& version,
                                  uint64_t packageSize, const std::string& sha256Hex) {
  // Line breaks keep neighbouring values apart, and the hash is lowered so that its letter case
  // does not matter: a size of 2048 and a hash starting "AB12" give the lines "2048" and
  // "ab12...".
  return "varnel-update-v1\n" + appCode + "\n" + platform + "\n" + version + "\n" + std::to_string(packageSize) +
         "\n" + LowerAscii(sha256Hex);
}

int VerifyUpdateSignature(const std::string& appCode, const std::string& platform, const std::string& version,
                          uint64_t packageSize, const std::string& sha256Hex, const std::string& signatureKeyId,
                          const std::string& signature) {
  const std::vector<TTrustedUpdateKey> keys = TrustedUpdateKeys();
  bool anyKey = false;
  for (const auto& k : keys) anyKey = anyKey || !k.PublicKey.empty();
  if (!anyKey) return 1;
  if (TrimText(signature).empty() || TrimText(signatureKeyId).empty()) return 2;
  const TTrustedUpdateKey* match = nullptr;
  // An entry with an empty key is passed over, so a later entry with the same id can still match.
  for (const auto& k : keys)
    if (k.KeyId == signatureKeyId && !k.PublicKey.empty()) {
      match = &k;
      break;
    }
  std::string publicKey;
  if (!match || !DecodeBase64(match->PublicKey, publicKey) || publicKey.size() != 32) return 3;
  const std::string message = BuildUpdateSignedText(appCode, platform, version, packageSize, sha256Hex);
  std::string sig;
  // A text that is no Base64 leaves sig empty, and the outcome is then the verifier's, with 4 when
  // it does not verify.
  DecodeBase64(signature, sig);
  return Ed25519Verify(ToBytes(sig), ToBytes(message), ToBytes(publicKey)) ? 0 : 4;
}

bool IsUpdateSignatureAccepted(int code) { return code == 0; }

}  // namespace varnel
