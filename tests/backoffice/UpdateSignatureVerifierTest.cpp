// Release signatures made with the openssl command line over the exact
// signed text verify; every other input is refused with its code.
#include <gtest/gtest.h>

#include "backoffice/UpdateSignatureVerifier.h"
#include "core/AppCrypto.h"
#include "support/UpdateSigningKey.h"

namespace varnel::test {
namespace {

const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

class UpdateSignatureVerifierTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no case works with a key that
  // was never made.
  void SetUp() override { ASSERT_TRUE(key_.Ready()) << "openssl could not make an Ed25519 key"; }
  TUpdateSigningKey key_;
};

// The signed text is six fields joined by line feeds with none at the end. The size is plain
// decimal and the hash is lowered, so ABCDEF is signed as abcdef.
TEST_F(UpdateSignatureVerifierTest, SignedTextIsExact) {
  EXPECT_EQ(BuildUpdateSignedText("varnel-ai", "win32-i386", "1.8.0-rls", 0, "ABCDEF"),
            "varnel-update-v1\nvarnel-ai\nwin32-i386\n1.8.0-rls\n0\nabcdef");
  EXPECT_EQ(BuildUpdateSignedText("a", "p", "v", 5000000000ULL, kSha), "varnel-update-v1\na\np\nv\n5000000000\n" + kSha);
}

TEST_F(UpdateSignatureVerifierTest, OpensslSignaturesVerifyAndEveryChangeFails) {
  const uint64_t big = 5000000000ULL;  // above 4 GiB: all digits are signed
  const std::string sig = key_.SignRelease("varnel-ai", "win32-i386", "1.8.0-rls", big, kSha);
  ASSERT_FALSE(sig.empty());
  const std::string id = key_.KeyId();
  std::string upper = kSha;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::string raw;
  // An Ed25519 signature is 64 bytes, so one byte less and one byte more give the nearest wrong
  // lengths, both still valid Base64.
  ASSERT_TRUE(Base64Decode(sig, raw));
  const std::string sig63 = Base64Encode(raw.substr(0, 63));
  const std::string sig65 = Base64Encode(raw + "x");
  // The key signs this text as given. The signature is genuine, but for a text one line feed
  // longer than the one the verifier builds.
  const std::string trailingLf =
      key_.Sign(BuildUpdateSignedText("varnel-ai", "win32-i386", "1.8.0-rls", big, kSha) + "\n");
  const std::string zeroSig = key_.SignRelease("varnel-ai", "win32-i386", "1.8.0-rls", 0, kSha);

  // One call and its expected code: 0 verified, 2 a blank signature or key id, 3 no usable key
  // under that id, 4 a signature that does not fit. Code 1 has its own test below.
  struct TCase {
    const char* name;
    std::string app, platform, version;
    uint64_t size;
    std::string sha, keyId, signature;
    int code;
  };
  // Each refused row changes one input of the valid call, so its code can come from that input
  // alone. A key id of blanks counts as missing (2), while a real id with a blank after it is
  // looked up as it stands and not found (3).
  const TCase cases[] = {
      {"valid", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, sig, 0},
      {"upper-case sha", "varnel-ai", "win32-i386", "1.8.0-rls", big, upper, id, sig, 0},
      {"size zero signed as 0", "varnel-ai", "win32-i386", "1.8.0-rls", 0, kSha, id, zeroSig, 0},
      {"empty signature", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, "  ", 2},
      {"blank key id", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, "   ", sig, 2},
      {"key id with trailing blank", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id + " ", sig, 3},
      {"unknown key id", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, "other", sig, 3},
      {"other app", "varnel-scraper", "win32-i386", "1.8.0-rls", big, kSha, id, sig, 4},
      {"other platform", "varnel-ai", "win64", "1.8.0-rls", big, kSha, id, sig, 4},
      {"other version", "varnel-ai", "win32-i386", "1.8.1-rls", big, kSha, id, sig, 4},
      {"other size", "varnel-ai", "win32-i386", "1.8.0-rls", big + 1, kSha, id, sig, 4},
      {"other sha", "varnel-ai", "win32-i386", "1.8.0-rls", big, std::string(64, '0'), id, sig, 4},
      {"signed with a trailing line feed", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, trailingLf, 4},
      {"63 bytes", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, sig63, 4},
      {"65 bytes", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, sig65, 4},
      {"not base64", "varnel-ai", "win32-i386", "1.8.0-rls", big, kSha, id, "!!" + sig.substr(2), 4},
  };
  for (const auto& c : cases) {
    const int code = VerifyUpdateSignature(c.app, c.platform, c.version, c.size, c.sha, c.keyId, c.signature);
    EXPECT_EQ(code, c.code) << c.name;
    // Acceptance is checked beside the code, so that no code other than 0 passes as accepted.
    EXPECT_EQ(IsUpdateSignatureAccepted(code), c.code == 0) << c.name;
  }
}

TEST_F(UpdateSignatureVerifierTest, KeysThatCannotVerifyAreRefused) {
  // Made before the table is replaced; the signature stays the same through the test while only
  // the trusted keys change.
  const std::string sig = key_.SignRelease("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha);
  // A table entry whose key is not 32 bytes, or not Base64 at all.
  SetTrustedUpdateKeysForTests({{"short", Base64Encode(std::string(31, 'k'))}, {"bad", "***"}});
  // The id is found, but 31 bytes cannot be an Ed25519 key, so the answer is the same 3 as for an
  // unknown id.
  EXPECT_EQ(VerifyUpdateSignature("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha, "short", sig), 3);
  EXPECT_EQ(VerifyUpdateSignature("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha, "bad", sig), 3);

  // No trusted key at all: code 1, and the build's fail-closed rule refuses it.
  SetTrustedUpdateKeysForTests({}, true);
  // The key id and signature are the matching pair, so the empty table alone leads to code 1.
  const int none = VerifyUpdateSignature("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha, key_.KeyId(), sig);
  EXPECT_EQ(none, 1);
  EXPECT_FALSE(IsUpdateSignatureAccepted(none));
  SetTrustedUpdateKeysForTests({{"empty", ""}});
  // An entry with an empty key does not count as a trusted key: the table is treated as having
  // none, which gives 1 and not 3.
  EXPECT_EQ(VerifyUpdateSignature("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha, "empty", sig), 1);

  // The built-in table is never empty and does not trust the test's key.
  SetTrustedUpdateKeysForTests({});
  // An empty list without the second argument brings the built-in table back, where the call above
  // with true left no keys. It also leaves that table in place at the end of the test.
  ASSERT_FALSE(TrustedUpdateKeys().empty());
  EXPECT_FALSE(TrustedUpdateKeys().front().PublicKey.empty());
  // The id is one the table knows, so the lookup alone does not decide this. The signature comes
  // from the test's own key, and any code but 0 will do.
  EXPECT_NE(VerifyUpdateSignature("varnel-ai", "win32-i386", "1.8.0-rls", 10, kSha, TrustedUpdateKeys().front().KeyId,
                                  sig),
            0);
}

}  // namespace
}  // namespace varnel::test
