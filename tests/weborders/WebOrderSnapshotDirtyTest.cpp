/*
 * Checks the dirty flag together with its generation counter: a mark sets the flag and advances
 * the counter, and a clear takes effect only when it names the current generation.
 */
#include <gtest/gtest.h>

#include <limits>

#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {
namespace {

TEST(WebOrderSnapshotDirty, AMarkDuringAPublishKeepsTheFlagSet) {
  // From 4 the two marks give 5 and 6, so clearing with 5 leaves the flag set and clearing with 6
  // lowers it.
  TWebOrderSnapshotDirty::SetStateForTests(false, 4);
  TWebOrderSnapshotDirty::MarkDirty();
  const int32_t published = TWebOrderSnapshotDirty::GetGeneration();
  EXPECT_EQ(published, 5);
  TWebOrderSnapshotDirty::MarkDirty();  // while the snapshot was on its way
  TWebOrderSnapshotDirty::ClearIfUnchanged(published);
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
  TWebOrderSnapshotDirty::ClearIfUnchanged(6);
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
}

TEST(WebOrderSnapshotDirty, TheCounterWrapsBackToOne) {
  // After the largest int32_t comes 1, so the counter skips zero and the negative values.
  TWebOrderSnapshotDirty::SetStateForTests(false, std::numeric_limits<int32_t>::max());
  TWebOrderSnapshotDirty::MarkDirty();
  EXPECT_EQ(TWebOrderSnapshotDirty::GetGeneration(), 1);
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
}

}  // namespace
}  // namespace varnel
