#pragma once
// Only one copy of the program runs per local database. The first copy holds
// a lock file and a 12-byte block naming its process and main window; a later
// copy asks the first one to come to the front and ends.
#include <cstdint>
#include <string>

namespace varnel {

// How a later copy reaches the first copy's window; the UI layer installs it
// (a local socket named with the key). Returns true when the window came up.
class IInstanceActivator {
 public:
  virtual ~IInstanceActivator() = default;
  virtual bool Activate(const std::string& instanceKey) = 0;
};

struct TInstanceBlock {
  uint32_t Magic = 0;
  uint32_t ProcessId = 0;
  uint32_t MainWindow = 0;
};

class TAppSingleInstance {
 public:
  static constexpr uint32_t kMagic = 0x31475053;  // "SPG1"

  // True when this process may run. On false, errorText is empty when the
  // first copy's window was brought to the front, else the user message.
  static bool Acquire(std::string& errorText);
  // Writes magic, process id and the window into the block (nothing when the
  // block is not held or the window is 0).
  static void PublishMainWindow(uint64_t windowHandle);
  static void Release();

  static void SetActivator(IInstanceActivator* activator);
  // djb2-xor over the lower-cased database path, 8 upper-case hex digits.
  static std::string InstanceKey();
  static std::string KeyOfText(const std::string& text);
  // Where the lock file and the block live: a folder of this user only.
  static std::string RuntimeDirectory();
  static std::string LockPath(const std::string& key);
  static std::string BlockPath(const std::string& key);
  static bool ReadBlock(const std::string& key, TInstanceBlock& block);
  // Pause between activation tries (tests shorten it).
  static void SetRetryPauseForTests(int ms);
};

}  // namespace varnel
