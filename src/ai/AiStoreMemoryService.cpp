/*
 * Reads the assistant's stored memories from ai_store_memory into plain records, one per row, in
 * the order the query gives them.
 */
#include "ai/AiStoreMemoryService.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"

namespace varnel {

std::vector<TAiStoreMemoryEntry> TAiStoreMemoryService::ListEntries(bool activeOnly) {
  std::vector<TAiStoreMemoryEntry> entries;
  // Sorting by is_active matters just when inactive rows are listed too; the id settles rows with
  // the same updated_at, so the order is the same on each call.
  auto q = dmDatabase->NewQuery(
      std::string("SELECT id, scope, memory_key, content_text, source, pinned, is_active, updated_at "
                  "FROM ai_store_memory") +
      (activeOnly ? " WHERE is_active <> 0" : "") + " ORDER BY is_active DESC, pinned DESC, updated_at DESC, id DESC");
  for (q->Open(); !q->Eof(); q->Next()) {
    TAiStoreMemoryEntry e;
    e.Id = FieldInt(*q, "id");
    e.Scope = FieldText(*q, "scope");
    e.MemoryKey = FieldText(*q, "memory_key");
    e.ContentText = FieldText(*q, "content_text");
    e.Source = FieldText(*q, "source");
    e.Pinned = FieldFlag(*q, "pinned");
    e.Active = FieldFlag(*q, "is_active");
    e.UpdatedAt = FieldText(*q, "updated_at");
    entries.push_back(std::move(e));
  }
  q->Close();
  return entries;
}

}  // namespace varnel
