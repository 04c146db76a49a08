#pragma once
// The process-wide "web-order snapshot is out of date" flag with its change
// counter. Table, layout, order, store and menu code mark it after changes;
// the snapshot publisher clears it only when nothing changed meanwhile.
#include <cstdint>

namespace varnel {

class TWebOrderSnapshotDirty {
 public:
  static void MarkDirty();
  static bool IsDirty();
  static int32_t GetGeneration();
  // Clears the flag only when no mark came after the given generation was read.
  static void ClearIfUnchanged(int32_t generation);
  // Tests set the state directly (for example the counter at its limit).
  static void SetStateForTests(bool dirty, int32_t generation);
};

}  // namespace varnel
