/*
 * Encrypts short texts with one symmetric key kept in a file and opens them again. Sealing and
 * opening both fetch the key through LoadKey, which looks in the in-memory map first, then in the
 * key file, and makes a new file last. A lock is held through that whole search, so threads of one
 * process cannot make two keys; between processes the keep-existing placing of the file settles
 * it. Sealing reports failure by an exception, opening by returning false.
 */
#include "core/SecretSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/AppCrypto.h"
#include "core/AppLog.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

// Marks a text as sealed and names its layout. IsSealed tests nothing but this prefix, so a clear
// text that happens to begin with it counts as sealed.
constexpr const char* kPrefix = "seal:v1:";
constexpr size_t kKeyLen = 32;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;

std::mutex g_keyMutex;
// Guarded by g_keyMutex. Entries are kept per path because the user data base, and with it the key
// path, can change while the process runs.
std::map<std::string, std::string> g_keys;  // key file path -> key bytes

void RestrictToOwner(const std::string& dir) { ::chmod(dir.c_str(), S_IRWXU); }

// Returns false in two different ways: with damaged unset the file could not be opened, with
// damaged set it was opened but did not yield exactly kKeyLen bytes. LoadKey moves the file aside
// only in the second case.
bool ReadKeyFile(const std::string& path, std::string& key, bool& damaged) {
  damaged = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A key file that group or others can access is narrowed to owner read and write before its
  // content is used.
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) ::fchmod(fd, S_IRUSR | S_IWUSR);
  // One byte more than a key, so that a file that is too long shows: a 40-byte file stops the loop
  // at 33, which is not 32, and counts as damaged.
  char buf[kKeyLen + 1];
  ssize_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf + total, sizeof(buf) - static_cast<size_t>(total));
    // A read interrupted by a signal is tried again; otherwise it would end the loop and make a
    // good key look too short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
    if (static_cast<size_t>(total) == sizeof(buf)) break;
  }
  ::close(fd);
  if (static_cast<size_t>(total) != kKeyLen) {
    damaged = true;
    return false;
  }
  key.assign(buf, kKeyLen);
  return true;
}

// Writes a new key whole and links it into place, so two processes starting
// at once end up with the same key, and a power cut never loses a key that
// values were already sealed with.
std::string CreateKeyFile(const std::string& path) {
  std::string key(kKeyLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeyLen)) != 1)
    throw ESecretSeal("SecretSeal: no random source for a new key");
  bool placed = false;
  try {
    placed = WriteFileWhole(path, key, {TWholeFilePlacing::KeepExisting, S_IRUSR | S_IWUSR});
  } catch (const std::exception& e) {
    throw ESecretSeal(std::string("SecretSeal: cannot place the key file: ") + e.what());
  }
  // When nothing was placed, another process put its key there first. The key generated here is
  // dropped and the existing one used, since values may already be sealed with it.
  if (placed) return key;
  std::string existing;
  bool damaged = false;
  if (ReadKeyFile(path, existing, damaged)) return existing;
  throw ESecretSeal("SecretSeal: cannot place the key file: another one is there and cannot be read");
}

std::string LoadKey() {
  std::string path = TSecretSeal::KeyFilePath();
  // Held until the key is stored in the map, file work included, so a second thread waits here and
  // then finds the entry.
  std::lock_guard<std::mutex> g(g_keyMutex);
  auto it = g_keys.find(path);
  if (it != g_keys.end()) return it->second;
  std::string dir = TSecretSeal::KeyDirectory();
  try {
    ForceDirectories(dir);
  } catch (const std::exception& e) {
    throw ESecretSeal(std::string("SecretSeal: ") + e.what());
  }
  RestrictToOwner(dir);
  std::string key;
  bool damaged = false;
  if (!ReadKeyFile(path, key, damaged)) {
    if (damaged) {
      // Values sealed under the lost key read as empty; the user signs in again.
      std::string aside = path + ".bad";
      ::rename(path.c_str(), aside.c_str());
      LogLine("SecretSeal: key file damaged, kept aside as " + aside + "; a new key is made");
    }
    // Reached for a missing file and for a damaged one just renamed. A file that exists but cannot
    // be opened also gets here; it is not overwritten, and CreateKeyFile raises instead.
    key = CreateKeyFile(path);
  }
  // Stored only after success, so a call that raised leaves no entry and the next one tries again
  // from the start.
  g_keys[path] = key;
  return key;
}

struct TCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using TCtx = std::unique_ptr<EVP_CIPHER_CTX, TCtxFree>;

}  // namespace

std::string TSecretSeal::KeyDirectory() { return CombinePath(GetUserDataBase(), "VarnelAI-keys"); }

std::string TSecretSeal::KeyFilePath() { return CombinePath(KeyDirectory(), "seal.key"); }

void TSecretSeal::ForgetLoadedKeys() {
  std::lock_guard<std::mutex> g(g_keyMutex);
  g_keys.clear();
}

bool TSecretSeal::IsSealed(const std::string& text) { return StartsWith(text, kPrefix); }

std::string TSecretSeal::Seal(const std::string& plain, const std::string& context) {
  std::string key = LoadKey();
  // A fresh random nonce for each call: GCM must not see the same nonce twice under one key. Equal
  // texts therefore seal to different results.
  std::string nonce(kNonceLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(kNonceLen)) != 1)
    throw ESecretSeal("SecretSeal: no random source");
  TCtx ctx(EVP_CIPHER_CTX_new());
  // Ciphertext is as long as the plain text, and the tag goes right behind it. A 5-byte text gives
  // 21 bytes here and 33 with the nonce.
  std::string cipher(plain.size() + kTagLen, '\0');
  int len = 0, fin = 0;
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  // The nonce length is set before key and nonce are loaded. The update with a null output feeds
  // the context as authenticated data, which must come before the text; its len is then
  // overwritten by the text's own length. The tag can be fetched only after the final call.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                              static_cast<int>(context.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + len, &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen), out + len + fin) == 1;
  if (!ok) throw ESecretSeal("SecretSeal: encryption failed");
  cipher.resize(static_cast<size_t>(len + fin) + kTagLen);
  return kPrefix + Base64Encode(nonce + cipher);
}

bool TSecretSeal::TryUnseal(const std::string& sealed, const std::string& context, std::string& plain) {
  plain.clear();
  if (!IsSealed(sealed)) return false;
  std::string raw;
  // 28 bytes, nonce plus tag, is the least a sealed value can have; that is an empty plain text.
  // The check also keeps the subtraction for cipherLen from wrapping around.
  if (!Base64Decode(sealed.substr(std::strlen(kPrefix)), raw) || raw.size() < kNonceLen + kTagLen) return false;
  std::string key;
  try {
    key = LoadKey();
  } catch (const std::exception& e) {
    LogLine(e.what());
    return false;
  }
  const size_t cipherLen = raw.size() - kNonceLen - kTagLen;
  auto* iv = reinterpret_cast<const unsigned char*>(raw.data());
  auto* cipher = reinterpret_cast<const unsigned char*>(raw.data() + kNonceLen);
  std::string tag = raw.substr(kNonceLen + cipherLen);
  std::string out(cipherLen, '\0');
  TCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // Mirrors the call order in Seal. The expected tag has to be set before the final call, because
  // that call compares it and so decides whether key, context and bytes all match.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv) ==
                1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                              static_cast<int>(context.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, cipher,
                              static_cast<int>(cipherLen)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
  if (!ok) return false;
  out.resize(static_cast<size_t>(len + fin));
  // Handed over only after the tag matched; on every earlier return the caller's string is left
  // empty.
  plain = std::move(out);
  return true;
}

}  // namespace varnel
