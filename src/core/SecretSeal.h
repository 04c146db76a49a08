#pragma once
// Secrets at rest: values sealed with AES-256-GCM under a per-installation key.
// The key lives in its own folder beside the data folder, not in it
// (<user data base>/VarnelAI-keys/seal.key), readable by the user only, so
// copies of the data folder, the database and its backups never carry it.
#include <stdexcept>
#include <string>

namespace varnel {

class ESecretSeal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSecretSeal {
 public:
  // "seal:v1:" + base64(nonce | ciphertext | tag). Context is bound to the
  // value (for settings: the key name), so a sealed value moved to another
  // context does not open. Raises ESecretSeal when no key can be had.
  static std::string Seal(const std::string& plain, const std::string& context);
  // False for a text that is not sealed, was sealed under another key or
  // context, or was changed.
  static bool TryUnseal(const std::string& sealed, const std::string& context, std::string& plain);
  static bool IsSealed(const std::string& text);

  static std::string KeyDirectory();
  static std::string KeyFilePath();
  // Forgets the loaded keys (tests switch the data base between cases).
  static void ForgetLoadedKeys();
};

}  // namespace varnel
