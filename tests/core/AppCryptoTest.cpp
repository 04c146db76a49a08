/*
 * Checks SHA-256, SHA-512, HMAC, PBKDF2 and Ed25519 verification against published vectors and
 * against independent command-line tools. The small helpers turn hex or text into byte vectors,
 * and results are mostly compared as lower-case hex. For Ed25519 the accepting cases come with
 * refusals: altered bits, out-of-range scalars, wrong lengths and public keys in a non-canonical
 * encoding. Tests that need coreutils or openssl fail, rather than skip, when the program is not
 * found.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/AppCrypto.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Reads two digits per byte, so "af82" gives AF 82. A lone last digit is dropped without notice,
// and std::stoi throws on a pair that does not start with a hex digit.
TCryptoBytes FromHex(const std::string& hex) {
  TCryptoBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TCryptoBytes FromText(const std::string& s) { return TCryptoBytes(s.begin(), s.end()); }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(AppCrypto, Sha256AndSha512PublishedDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(Repeat('a', 1000000)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The text and byte-vector entry points must agree, as later tests use one to check the other.
  EXPECT_EQ(BytesToHexLower(Sha256Bytes(FromText("abc"))), Sha256Hex("abc"));
  EXPECT_EQ(BytesToHexLower(Sha512Bytes(FromText("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(BytesToHexLower(Sha512Bytes(FromText("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
                                                 "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"))),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
            "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
  // The text's bytes as stored: UTF-8, no terminator.
  EXPECT_EQ(Sha256Hex("\xED\x95\x9C"), BytesToHexLower(Sha256Bytes({0xED, 0x95, 0x9C})));
  // The explicit length 3 keeps the NUL inside the string. Built from the literal alone, the
  // string would end after "a".
  EXPECT_EQ(Sha256Hex(std::string("a\0b", 3)), BytesToHexLower(Sha256Bytes({'a', 0, 'b'})));
}

// Padding boundaries (55/56 bytes for SHA-256, 111/112 for SHA-512) and the
// 64 KiB read size, against coreutils' own implementations.
TEST(AppCrypto, DigestsMatchCoreutilsAcrossBlockAndChunkBoundaries) {
  const std::string sha256sum = FindProgram("sha256sum");
  const std::string sha512sum = FindProgram("sha512sum");
  ASSERT_FALSE(sha256sum.empty() || sha512sum.empty()) << "coreutils sha256sum/sha512sum needed";
  TTempDir dir;
  // 65535 to 65537 lie around a single full read, and 200001 takes three full 64 KiB reads plus a
  // rest of 3393 bytes. Size 0 covers the empty file and the empty stream.
  const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 65535, 65536, 65537, 200001};
  for (size_t n : sizes) {
    std::string data(n, '\0');
    // 131 is odd, so the sequence passes through all 256 byte values before it repeats (7, 138,
    // 13, ...). Data therefore includes NUL and bytes above 0x7F, which text handling could
    // damage.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const std::string file = dir.File("data-" + std::to_string(n));
    WriteFileBytes(file, data);
    auto r256 = RunTool({sha256sum, "-b", file});
    auto r512 = RunTool({sha512sum, "-b", file});
    ASSERT_EQ(r256.ExitCode, 0);
    ASSERT_EQ(r512.ExitCode, 0);
    // The tools print the digest first and the file name after it: 64 hex digits for SHA-256, 128
    // for SHA-512.
    const std::string want256 = r256.StdOut.substr(0, 64);
    EXPECT_EQ(Sha256Hex(data), want256) << n;
    EXPECT_EQ(Sha256FileHex(file), want256) << n;
    std::istringstream stream(data);
    EXPECT_EQ(Sha256StreamHex(stream), want256) << n;
    EXPECT_EQ(BytesToHexLower(Sha512Bytes(TCryptoBytes(data.begin(), data.end()))), r512.StdOut.substr(0, 128)) << n;
  }
}

TEST(AppCrypto, StreamHashesFromItsCurrentPositionAndStaysOpen) {
  const std::string text = "prefix-that-is-skipped|abc";
  std::istringstream s(text);
  // The bar is at index 22, so hashing starts at 23 and should see only "abc".
  s.seekg(static_cast<std::streamoff>(text.find('|') + 1));
  EXPECT_EQ(Sha256StreamHex(s), Sha256Hex("abc"));
  // At its end: the empty message, and the stream is still usable.
  EXPECT_EQ(Sha256StreamHex(s), Sha256Hex(""));
  // seekg clears the end-of-file bit but does nothing once the fail bit is set. Reaching good()
  // here shows that hashing to the end left no failure behind, and the next digest covers the
  // whole text from the start.
  s.seekg(0);
  EXPECT_TRUE(s.good());
  EXPECT_EQ(Sha256StreamHex(s), Sha256Hex(text));
}

TEST(AppCrypto, FileHashRefusesMissingAndWriteLockedFiles) {
  TTempDir dir;
  EXPECT_THROW(Sha256FileHex(dir.File("missing.bin")), std::runtime_error);
  const std::string file = dir.File("installer.bin");
  WriteFileBytes(file, "abc");
  // A writer holding the file exclusively (as the download does) blocks the open.
  int writer = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // flock locks belong to an open file description, not to the process. The hash function opens
  // the file anew, so this lock conflicts with it even though both run in the same test.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  EXPECT_THROW(Sha256FileHex(file), std::runtime_error);
  ::close(writer);
  // Another reader does not.
  int reader = ::open(file.c_str(), O_RDONLY);
  // The writer's lock went away when its descriptor was closed. Shared locks can be held together,
  // so this one must not stop the hash.
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(Sha256FileHex(file), Sha256Hex("abc"));
  ::close(reader);
}

// RFC 4231 test cases 1 to 7.
TEST(AppCrypto, HmacSha256Rfc4231) {
  struct TCase {
    TCryptoBytes Key, Data;
    std::string Mac;
  };
  // The key of case 4 is the bytes 01 to 19 in hex, 25 in all.
  TCryptoBytes key4;
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<uint8_t>(i));
  const TCase cases[] = {
      {TCryptoBytes(20, 0x0b), FromText("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {FromText("Jefe"), FromText("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {TCryptoBytes(20, 0xaa), TCryptoBytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, TCryptoBytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {TCryptoBytes(20, 0x0c), FromText("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {TCryptoBytes(131, 0xaa), FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {TCryptoBytes(131, 0xaa),
       FromText("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                "to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    auto mac = HmacSha256(c.Key, c.Data);
    ASSERT_EQ(mac.size(), 32u);
    // Case 5 publishes a truncated MAC of 32 hex digits, so only as many digits as the vector
    // gives are compared. The full 32-byte length is checked separately above.
    EXPECT_EQ(BytesToHexLower(mac).substr(0, c.Mac.size()), c.Mac) << "case " << n;
  }
}

TEST(AppCrypto, HmacKeyLongerThanTheBlockIsHashedFirst) {
  const auto msg = FromText("message");
  TCryptoBytes key64(64), key65(65);
  for (size_t i = 0; i < key65.size(); ++i) key65[i] = static_cast<uint8_t>(i * 7 + 1);
  // The 64-byte key is a prefix of the 65-byte one, so the two differ only in crossing the SHA-256
  // block size.
  std::copy(key65.begin(), key65.begin() + 64, key64.begin());
  // At 65 bytes the key is replaced by its digest, so passing the digest directly gives the same
  // MAC. At exactly 64 bytes it is used as it stands, and the two MACs must differ. A limit off by
  // one would break one of these checks.
  EXPECT_EQ(HmacSha256(key65, msg), HmacSha256(Sha256Bytes(key65), msg));
  EXPECT_NE(HmacSha256(key64, msg), HmacSha256(Sha256Bytes(key64), msg));
  EXPECT_EQ(HmacSha256({}, {}).size(), 32u);
}

TEST(AppCrypto, Pbkdf2HmacSha256Rfc7914AndLowIterationCounts) {
  // RFC 7914 section 11 gives 64-byte keys; one output block is their first 32 bytes.
  TCryptoBytes key;
  Pbkdf2HmacSha256(FromText("passwd"), FromText("salt"), 1, key);
  EXPECT_EQ(BytesToHexLower(key), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  // The same vector is passed again with the first result still in it, and the old bytes must be
  // replaced.
  Pbkdf2HmacSha256(FromText("Password"), FromText("NaCl"), 80000, key);
  EXPECT_EQ(BytesToHexLower(key), "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");

  // One iteration is U1 = HMAC(password, salt || 00 00 00 01); 0 or fewer give the same.
  const auto password = FromText("pbkdf2-sha256 secret");
  const auto salt = FromText("s");
  TCryptoBytes saltBlock = salt;
  saltBlock.insert(saltBlock.end(), {0, 0, 0, 1});
  const auto u1 = HmacSha256(password, saltBlock);
  for (int iterations : {1, 0, -5}) {
    // Starts with three stray bytes to show that the output is neither appended to nor cut to the
    // size it came in with.
    TCryptoBytes k(3, 0xFF);
    Pbkdf2HmacSha256(password, salt, iterations, k);
    EXPECT_EQ(k, u1) << iterations;
  }
  TCryptoBytes k2;
  Pbkdf2HmacSha256(password, salt, 2, k2);
  // With two iterations the key is U1 XOR U2, where U2 is the HMAC of U1 under the same password.
  // Rebuilding it by hand checks the chaining apart from the published vectors.
  auto u2 = HmacSha256(password, u1);
  for (size_t i = 0; i < u2.size(); ++i) u2[i] ^= u1[i];
  EXPECT_EQ(k2, u2);
  TCryptoBytes empty;
  Pbkdf2HmacSha256({}, {}, 3, empty);
  EXPECT_EQ(empty.size(), 32u);
}

// The three members hold hex, the message as well: "72" is the single byte 0x72, and an empty
// string is the empty message. FromHex must be applied before use.
struct TEdVector {
  const char* PublicKey;
  std::string Message;
  const char* Signature;
};

std::vector<TEdVector> Rfc8032Vectors() {
  return {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
       "655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
       "b00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
       "c027beceea1ec40a"},
      // TEST SHA(abc): the message is the SHA-512 of "abc".
      {"ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
       "2a9ac94fa54ca49f",
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
       "d9bef1177331a704"},
  };
}

// Every single-bit flip of R, S or the message must be refused.
void ExpectTamperingRefused(const TCryptoBytes& sig, const TCryptoBytes& msg, const TCryptoBytes& key) {
  // A 64-byte signature gives 512 variants. Bit 10, for example, is bit 2 of byte 1. The first 256
  // flips fall in R and the rest in S.
  for (size_t bit = 0; bit < sig.size() * 8; ++bit) {
    auto bad = sig;
    bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(Ed25519Verify(bad, msg, key)) << "signature bit " << bit;
  }
  // Capped at the first 32 bytes, since each flip costs a full verification and one caller passes
  // a message of 100000 bytes. An empty message skips the loop and is covered by the added byte
  // below.
  for (size_t bit = 0; bit < std::min<size_t>(msg.size() * 8, 256); ++bit) {
    auto bad = msg;
    bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(Ed25519Verify(sig, bad, key)) << "message bit " << bit;
  }
  // An appended zero byte changes the message without altering any earlier byte, so the length
  // must count too.
  auto longer = msg;
  longer.push_back(0);
  EXPECT_FALSE(Ed25519Verify(sig, longer, key));
}

TEST(AppCrypto, Ed25519Rfc8032VectorsVerifyAndTamperingFails) {
  for (const auto& v : Rfc8032Vectors()) {
    const auto key = FromHex(v.PublicKey), msg = FromHex(v.Message), sig = FromHex(v.Signature);
    // The untouched signature has to pass first, otherwise the refusals that follow would prove
    // nothing.
    EXPECT_TRUE(Ed25519Verify(sig, msg, key)) << v.PublicKey;
    ExpectTamperingRefused(sig, msg, key);
  }
}

// S + L and S = L describe the same scalar class; both must be refused.
TEST(AppCrypto, Ed25519RefusesScalarsAtOrAboveTheGroupOrderAndBadLengths) {
  // The group order as 32 little-endian bytes, the same layout that S has in the second half of a
  // signature.
  const TCryptoBytes L = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  const auto v = Rfc8032Vectors()[1];
  const auto key = FromHex(v.PublicKey), msg = FromHex(v.Message), sig = FromHex(v.Signature);
  ASSERT_TRUE(Ed25519Verify(sig, msg, key));

  auto plusL = sig;
  // Adds L to S byte by byte, lowest byte first. Here the first step is 0x08 + 0xED = 0xF5 with no
  // carry, the second 0x5A + 0xD3 = 0x12D, which stores 0x2D and carries 1.
  unsigned carry = 0;
  for (size_t i = 0; i < 32; ++i) {
    unsigned sum = plusL[32 + i] + L[i] + carry;
    plusL[32 + i] = static_cast<uint8_t>(sum & 0xFF);
    carry = sum >> 8;
  }
  // S is below L, so the sum stays under 2^254 and fits in 32 bytes. A carry left over would mean
  // that a cut-off value, not S + L, was being tested.
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(Ed25519Verify(plusL, msg, key));
  auto equalL = sig;
  // S = L is zero modulo the order, and is the smallest value that the range check has to refuse.
  std::copy(L.begin(), L.end(), equalL.begin() + 32);
  EXPECT_FALSE(Ed25519Verify(equalL, msg, key));
  auto maxS = sig;
  std::fill(maxS.begin() + 32, maxS.end(), 0xFF);
  EXPECT_FALSE(Ed25519Verify(maxS, msg, key));

  for (size_t n : {0, 63, 65, 128}) {
    // Short lengths cut the signature and long ones pad it with zeros. The min keeps the end
    // iterator inside the 64 bytes when n is 65 or 128.
    TCryptoBytes s(sig.begin(), sig.begin() + std::min(n, sig.size()));
    s.resize(n, 0);
    EXPECT_FALSE(Ed25519Verify(s, msg, key)) << n;
  }
  for (size_t n : {0, 31, 33, 64}) {
    TCryptoBytes k(key.begin(), key.begin() + std::min(n, key.size()));
    k.resize(n, 0);
    EXPECT_FALSE(Ed25519Verify(sig, msg, k)) << n;
  }
  // y = 2 has no x on the curve: not a key.
  TCryptoBytes notAPoint(32, 0);
  notAPoint[0] = 2;
  EXPECT_FALSE(Ed25519Verify(sig, msg, notAPoint));
}

// A key decodes only from its one canonical encoding: y below p, and no sign
// bit where x is 0 (y = 1 or y = p - 1). The signature R = [5]B, S = 5 holds
// under the neutral point for every message, so it shows a key that wrongly
// decodes to that point.
TEST(AppCrypto, Ed25519RefusesNonCanonicalPublicKeys) {
  const auto sig = FromHex(
      "edc876d6831fd2105d0b4389ca2e283166469289146e2ce06faefe98b22548df"
      "0500000000000000000000000000000000000000000000000000000000000000");
  const auto msg = FromText("any");
  struct Case {
    const char* name;
    const char* key;
    bool verifies;
  } cases[] = {
      {"canonical neutral point y = 1", "0100000000000000000000000000000000000000000000000000000000000000", true},
      {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"y = 1 with the sign bit", "0100000000000000000000000000000000000000000000000000000000000080", false},
      {"y = p - 1 with the sign bit", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
      {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
  };
  // The first row is the control: it shows that this signature does hold under the neutral point.
  // The other rows are then refused because of how the key is encoded, not because of the
  // signature.
  for (const auto& c : cases) EXPECT_EQ(Ed25519Verify(sig, msg, FromHex(c.key)), c.verifies) << c.name;
  EXPECT_FALSE(Ed25519Verify(sig, FromText("other"), FromHex(cases[1].key)));

  // y = p - 1 without the sign bit is the canonical point (0, -1) of order 2;
  // k is even for this message, so the signature holds under it as well.
  const auto minusOne = FromHex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  EXPECT_TRUE(Ed25519Verify(sig, msg, minusOne));

  // A real key whose sign bit is set (x odd) still verifies.
  const auto v = Rfc8032Vectors()[3];
  // The sign of x is the top bit of the last key byte, here 0xBF. The assertion keeps the test
  // meaningful if the vectors are reordered.
  ASSERT_TRUE(FromHex(v.PublicKey)[31] & 0x80);
  EXPECT_TRUE(Ed25519Verify(FromHex(v.Signature), FromHex(v.Message), FromHex(v.PublicKey)));
}

TEST(AppCrypto, Ed25519VerifiesSignaturesMadeByOpenSslCli) {
  const std::string openssl = FindProgram("openssl");
  ASSERT_FALSE(openssl.empty()) << "the openssl command is needed";
  TTempDir dir;
  const std::string keyPem = dir.File("update-key.pem");
  ASSERT_EQ(RunTool({openssl, "genpkey", "-algorithm", "ed25519", "-out", keyPem}).ExitCode, 0);
  const std::string pubDer = dir.File("update-key.pub.der");
  ASSERT_EQ(RunTool({openssl, "pkey", "-in", keyPem, "-pubout", "-outform", "DER", "-out", pubDer}).ExitCode, 0);
  const std::string der = ReadFileBytes(pubDer);
  ASSERT_EQ(der.size(), 44u);  // SubjectPublicKeyInfo: 12-byte header + raw key
  // The last 32 bytes of the 44 are the raw public key, the form that Ed25519Verify takes.
  const TCryptoBytes key(der.begin() + 12, der.end());

  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 37 >> 3);
  const std::string messages[] = {"x", R"({"version":"1.7.27-rls","sha256":"ab"})", "\xED\x95\x9C\xEA\xB8\x80", big};
  int n = 0;
  for (const auto& m : messages) {
    const std::string msgFile = dir.File("msg-" + std::to_string(n));
    const std::string sigFile = dir.File("sig-" + std::to_string(n));
    // Raised before the checks, so a failure that prints 1 refers to the files msg-0 and sig-0.
    ++n;
    WriteFileBytes(msgFile, m);
    // With -rawin the tool signs the message itself and not a digest made beforehand, which is
    // what Ed25519Verify expects to be given.
    auto r = RunTool({openssl, "pkeyutl", "-sign", "-inkey", keyPem, "-rawin", "-in", msgFile, "-out", sigFile});
    ASSERT_EQ(r.ExitCode, 0) << r.Error;
    const std::string sigText = ReadFileBytes(sigFile);
    const TCryptoBytes sig(sigText.begin(), sigText.end()), msg(m.begin(), m.end());
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(Ed25519Verify(sig, msg, key)) << n;
    ExpectTamperingRefused(sig, msg, key);
    auto otherKey = key;
    // One changed bit gives either another point or no point at all, and both must be refused.
    otherKey[5] ^= 0x10;
    EXPECT_FALSE(Ed25519Verify(sig, msg, otherKey));
  }
}

}  // namespace
}  // namespace varnel::test
