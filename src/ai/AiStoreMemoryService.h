#pragma once
// The AI assistant's store memories, as far as other subsystems read them.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TAiStoreMemoryEntry {
  int64_t Id = 0;
  std::string Scope;
  std::string MemoryKey;
  std::string ContentText;
  std::string Source;
  bool Pinned = false;
  bool Active = false;
  std::string UpdatedAt;
};

class TAiStoreMemoryService {
 public:
  // Active first, pinned first, newest first, highest id first.
  static std::vector<TAiStoreMemoryEntry> ListEntries(bool activeOnly);
};

}  // namespace varnel
