/*
 * Keeps a dirty flag and a change counter together under one mutex. A publisher reads the counter
 * before it builds the snapshot and hands it back afterwards, so a mark made in between keeps the
 * flag set.
 */
#include "weborders/WebOrderSnapshotDirty.h"

#include <limits>
#include <mutex>

namespace varnel {

namespace {
std::mutex g_lock;
bool g_dirty = false;
int32_t g_generation = 0;
}  // namespace

void TWebOrderSnapshotDirty::MarkDirty() {
  std::lock_guard<std::mutex> g(g_lock);
  g_dirty = true;
  // Wraps back to 1 instead of overflowing into the negative range.
  g_generation = g_generation == std::numeric_limits<int32_t>::max() || g_generation < 0 ? 1 : g_generation + 1;
}

bool TWebOrderSnapshotDirty::IsDirty() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_dirty;
}

int32_t TWebOrderSnapshotDirty::GetGeneration() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_generation;
}

void TWebOrderSnapshotDirty::ClearIfUnchanged(int32_t generation) {
  std::lock_guard<std::mutex> g(g_lock);
  // Read at 5 and marked once since, the counter is 6: the flag stays.
  if (generation >= g_generation) g_dirty = false;
}

void TWebOrderSnapshotDirty::SetStateForTests(bool dirty, int32_t generation) {
  std::lock_guard<std::mutex> g(g_lock);
  g_dirty = dirty;
  g_generation = generation;
}

}  // namespace varnel
