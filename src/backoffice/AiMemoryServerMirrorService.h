#pragma once
// Copies the owner's pinned, active store memories to the back office in
// one blocking call and says how it went.
#include <string>
#include <vector>

#include "ai/AiStoreMemoryService.h"

namespace varnel {

class TAiMemoryServerMirrorService {
 public:
  static constexpr size_t kMaxEntries = 20;
  // True only for a 200 answer; Message is always set.
  static bool SyncToServer(std::string& message);
  // The active, pinned entries in list order, at most twenty.
  static void BuildMirrorJson(const std::vector<TAiStoreMemoryEntry>& entries, std::string& json);
};

}  // namespace varnel
