/*
 * Hooks SQLite's trace callback on the shared connection for the object's lifetime, and tallies
 * each statement start and each row whose SQL text contains the fragment.
 */
#include "support/QueryRowCounter.h"

#include <sqlite3.h>

#include <string_view>

#include "core/Database.h"

namespace varnel::test {

TQueryRowCounter::TQueryRowCounter(std::string sqlPart) : part_(std::move(sqlPart)) {
  // SQLite keeps one trace callback per connection, so a second counter would replace this one.
  sqlite3_trace_v2(dmDatabase->RawHandle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &Trace, this);
}

TQueryRowCounter::~TQueryRowCounter() { sqlite3_trace_v2(dmDatabase->RawHandle(), 0, nullptr, nullptr); }

int TQueryRowCounter::Trace(unsigned kind, void* context, void* statement, void*) {
  auto* self = static_cast<TQueryRowCounter*>(context);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (!sql || std::string_view(sql).find(self->part_) == std::string_view::npos) return 0;
  if (kind == SQLITE_TRACE_STMT) ++self->statements_;
  if (kind == SQLITE_TRACE_ROW) ++self->rows_;
  return 0;
}

}  // namespace varnel::test
