// The store memories as other subsystems list them: every row, active
// first, pinned first, newest first, highest id first.
#include <gtest/gtest.h>

#include "ai/AiStoreMemoryService.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/SqlLayer.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Writes memory rows straight into the table and reads them back through ListEntries, so order and
// filter are judged on ids, flags and times the test picks itself. The expected id lists are
// exact, so they rely on the table being empty at the start, which the test checks first.
class AiStoreMemoryServiceTest : public DatabaseTest {
 protected:
  void Add(int64_t id, bool pinned, bool active, const std::string& updatedAt, const std::string& content = "c") {
    DbWrite([&] {
      TAppDbUtils::ExecBound(
          "INSERT INTO ai_store_memory (id, scope, memory_key, content_text, source, pinned, is_active, updated_at) "
          "VALUES (:id, 'store', :key, :content, 'manual', :pinned, :active, :at)",
          [&](TSqlQuery& q) {
            // Values are bound rather than joined into the SQL, so content with quotes is stored
            // as plain text.
            q.ParamByName("id").SetAsLargeInt(id);
            q.ParamByName("key").SetAsString("k" + std::to_string(id));
            q.ParamByName("content").SetAsString(content);
            q.ParamByName("pinned").SetAsLargeInt(pinned ? 1 : 0);
            q.ParamByName("active").SetAsLargeInt(active ? 1 : 0);
            q.ParamByName("at").SetAsString(updatedAt);
          });
    });
  }
};

TEST_F(AiStoreMemoryServiceTest, EntriesComeInTheirOrderAndActiveOnlyFilters) {
  EXPECT_TRUE(TAiStoreMemoryService::ListEntries(false).empty());
  // Pinned but inactive: it must come last, because the active flag outranks the pin.
  Add(1, true, false, "2025-03-07 10:00:00");
  // The newest row, yet unpinned, so it follows the pinned 3, 4 and 5.
  Add(2, false, true, "2025-03-07 12:00:00");
  Add(3, true, true, "2025-03-07 09:00:00", "'; DROP TABLE ai_store_memory; --");
  Add(4, true, true, "2025-03-07 11:00:00");
  // Same flags and time as row 4, so only the id decides and 5 comes before 4.
  Add(5, true, true, "2025-03-07 11:00:00");
  std::vector<int64_t> ids;
  for (const auto& e : TAiStoreMemoryService::ListEntries(false)) ids.push_back(e.Id);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 4, 3, 2, 1}));
  ids.clear();
  for (const auto& e : TAiStoreMemoryService::ListEntries(true)) ids.push_back(e.Id);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 4, 3, 2}));

  const auto all = TAiStoreMemoryService::ListEntries(false);
  // Index 2 of 5, 4, 3, 2, 1 is row 3.
  const TAiStoreMemoryEntry& three = all[2];
  EXPECT_EQ(three.Scope, "store");
  EXPECT_EQ(three.MemoryKey, "k3");
  EXPECT_EQ(three.ContentText, "'; DROP TABLE ai_store_memory; --");
  EXPECT_EQ(three.Source, "manual");
  EXPECT_TRUE(three.Pinned);
  EXPECT_TRUE(three.Active);
  EXPECT_EQ(three.UpdatedAt, "2025-03-07 09:00:00");
  EXPECT_FALSE(all[4].Active);
}

}  // namespace
}  // namespace varnel::test
