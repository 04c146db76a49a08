/*
 * Hashes memory, streams and files with OpenSSL, computes keyed digests and derived keys, checks
 * Ed25519 signatures, and turns bytes into hex and Base64. The SHA routines share one path:
 * NewDigest starts a context, updates feed it, and FinishDigest closes it, after which the text
 * variants pass the result through BytesToHexLower. Failures in hashing and key derivation throw
 * std::runtime_error, whereas Ed25519Verify and Base64Decode answer false.
 */
#include "core/AppCrypto.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {

namespace {

// Bytes per read when hashing streams and files; it bounds the memory used and has no effect on
// the digest.
constexpr size_t kStreamChunk = 65536;

// An empty span still needs a valid pointer for some EVP calls.
const uint8_t* DataOrEmpty(const TCryptoBytes& b) {
  // data() of an empty vector may be null, so the address of this byte stands in; callers pass
  // size 0 with it.
  static const uint8_t empty = 0;
  return b.empty() ? &empty : b.data();
}

struct TMdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

struct TPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The context is owned from its creation, so the throw below frees it as well.
TMdCtx NewDigest(const EVP_MD* md) {
  TMdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
    throw std::runtime_error("SHA digest could not be initialised");
  return ctx;
}

// The buffer fits the largest digest and len gives the real size: 32 bytes for SHA-256, 64 for
// SHA-512. A finished context takes no more data until it is initialised again.
TCryptoBytes FinishDigest(EVP_MD_CTX* ctx) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx, out, &len) != 1) throw std::runtime_error("SHA digest failed");
  return TCryptoBytes(out, out + len);
}

TCryptoBytes Digest(const EVP_MD* md, const void* data, size_t size) {
  auto ctx = NewDigest(md);
  // Zero bytes skip the update, as data may then be null; the result is still the digest of empty
  // input.
  if (size > 0 && EVP_DigestUpdate(ctx.get(), data, size) != 1)
    throw std::runtime_error("SHA digest failed");
  return FinishDigest(ctx.get());
}

// 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr uint8_t kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// Compares from the most significant byte down, and the first difference decides. With s[31] =
// 0x0f the answer is true at once, with 0x11 it is false, and with 0x10 the loop moves on to
// s[30].
bool ScalarBelowGroupOrder(const uint8_t* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kGroupOrder[i]) return true;
    if (s[i] > kGroupOrder[i]) return false;
  }
  return false;  // equal to L
}

// The public key's y (the low 255 bits) must be below p = 2^255 - 19, and a
// key whose x is 0 must not carry the sign bit (RFC 8032, 5.1.3). OpenSSL
// reduces y mod p and drops that sign bit, which would let such keys decode
// to points, even the neutral one that any fixed signature verifies under.
bool PublicKeyEncodingCanonical(const uint8_t* key) {
  struct TBnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
  };
  struct TCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
  };
  using TBn = std::unique_ptr<BIGNUM, TBnFree>;
  uint8_t yBytes[32];
  std::memcpy(yBytes, key, 32);
  // The top bit is the sign of x and no part of y, so it is noted and masked off before the bytes
  // are read as a number.
  const bool signBit = (yBytes[31] & 0x80) != 0;
  yBytes[31] &= 0x7F;
  TBn y(BN_lebin2bn(yBytes, 32, nullptr)), p(BN_new()), ySquared(BN_new());
  std::unique_ptr<BN_CTX, TCtxFree> ctx(BN_CTX_new());
  // A failed allocation refuses the key instead of letting it through unchecked.
  if (!y || !p || !ySquared || !ctx) return false;
  // p = 2^255 - 19
  if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19)) return false;
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  if (!signBit) return true;
  // x^2 = (y^2 - 1) / (d y^2 + 1), so x = 0 exactly where y^2 = 1 (mod p).
  if (!BN_mod_sqr(ySquared.get(), y.get(), p.get(), ctx.get())) return false;
  // Both y = 1 and y = p - 1 square to 1, so these two are refused when the sign bit is set.
  return !BN_is_one(ySquared.get());
}

}  // namespace

std::string BytesToHexLower(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, so the byte 0xAF becomes "af".
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 0x0F];
  }
  return out;
}

std::string Sha256Hex(std::string_view text) {
  return BytesToHexLower(Digest(EVP_sha256(), text.data(), text.size()));
}

TCryptoBytes Sha256Bytes(const TCryptoBytes& data) { return Digest(EVP_sha256(), data.data(), data.size()); }

TCryptoBytes Sha512Bytes(const TCryptoBytes& data) { return Digest(EVP_sha512(), data.data(), data.size()); }

std::string Sha256StreamHex(std::istream& stream) {
  auto ctx = NewDigest(EVP_sha256());
  std::vector<char> buf(kStreamChunk);
  for (;;) {
    stream.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // A short last read sets failbit although it delivered bytes, so gcount decides what is
    // hashed, not the stream state.
    std::streamsize got = stream.gcount();
    if (stream.bad()) throw std::runtime_error("Stream read error");
    if (got <= 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(got)) != 1)
      throw std::runtime_error("SHA digest failed");
    if (!stream) break;  // end reached inside this read
  }
  // Leave the stream usable (at its end) for the caller.
  stream.clear(stream.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  return BytesToHexLower(FinishDigest(ctx.get()));
}

std::string Sha256FileHex(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  // Readers share; a writer holding the exclusive lock makes the open fail.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " +
                             (err == EWOULDBLOCK ? std::string("The file is in use by another process")
                                                 : std::string(std::strerror(err))));
  }
  std::string result;
  try {
    auto ctx = NewDigest(EVP_sha256());
    std::vector<uint8_t> buf(kStreamChunk);
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      // A signal may interrupt the read before data arrives; that is no failure, so the read is
      // repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
      if (n == 0) break;
      if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1)
        throw std::runtime_error("SHA digest failed");
    }
    result = BytesToHexLower(FinishDigest(ctx.get()));
  } catch (...) {
    ::close(fd);
    // The descriptor is closed before the exception goes on, which also gives up the shared lock.
    throw;
  }
  ::close(fd);
  return result;
}

TCryptoBytes HmacSha256(const TCryptoBytes& key, const TCryptoBytes& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  // len receives the true length, 32 bytes here, so only that part of the larger buffer is
  // returned.
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, DataOrEmpty(key), key.size(),
                 DataOrEmpty(message), message.size(), out, sizeof out, &len))
    throw std::runtime_error("HMAC-SHA-256 failed");
  return TCryptoBytes(out, out + len);
}

void Pbkdf2HmacSha256(const TCryptoBytes& password, const TCryptoBytes& salt, int iterations,
                      TCryptoBytes& key) {
  // Whatever key held is replaced before password and salt are read, so key must not be the same
  // vector as either of them.
  key.assign(32, 0);
  if (iterations < 1) iterations = 1;
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(DataOrEmpty(password)), static_cast<int>(password.size()),
                        DataOrEmpty(salt), static_cast<int>(salt.size()), iterations, EVP_sha256(), 32,
                        key.data()) != 1)
    throw std::runtime_error("PBKDF2-HMAC-SHA-256 failed");
}

bool Ed25519Verify(const TCryptoBytes& signature, const TCryptoBytes& message, const TCryptoBytes& publicKey) {
  // The sizes come first because the two checks below read fixed 32-byte ranges: S is the second
  // half of the signature.
  if (signature.size() != 64 || publicKey.size() != 32) return false;
  // Refuse S >= L here rather than trust the library with malleable signatures.
  if (!ScalarBelowGroupOrder(signature.data() + 32)) return false;
  if (!PublicKeyEncodingCanonical(publicKey.data())) {
    ERR_clear_error();
    return false;
  }
  try {
    std::unique_ptr<EVP_PKEY, TPkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    TMdCtx ctx(EVP_MD_CTX_new());
    // No digest is named, since Ed25519 does its own hashing. Only a result of 1 means verified; 0
    // and negative values both count as refusal.
    bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), DataOrEmpty(message),
                               message.size()) == 1;
    // A refused signature must not leave errors queued for the next TLS call on this thread.
    if (!ok) ERR_clear_error();
    return ok;
  } catch (...) {
    ERR_clear_error();
    return false;
  }
}

}  // namespace varnel

namespace varnel {

std::string Base64Encode(std::string_view bytes) {
  // Four characters for every started group of three bytes: 4 bytes need 4 * ((4 + 2) / 3) = 8.
  // The encoder also writes a NUL after the text, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// The result is built in a local string, so bytes keeps its old content whenever the answer is
// false.
bool Base64Decode(std::string_view text, std::string& bytes) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t len = static_cast<size_t>(n);
  // The block decoder counts the padding as zero bytes.
  if (text[text.size() - 1] == '=') --len;
  if (text[text.size() - 2] == '=') --len;
  out.resize(len);
  bytes = std::move(out);
  return true;
}

}  // namespace varnel
