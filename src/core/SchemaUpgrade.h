#pragma once
// The start-up schema upgrade: brings any earlier local database up to the
// current schema, additively and repeatably, inside one write transaction.
#include <string>

#include "core/SqlLayer.h"

namespace varnel {

void EnsureLegacyCompatibleSchema(TSqlConnection& connection);

bool TableExists(TSqlConnection& connection, const std::string& tableName);
// Adds the column when the table exists and lacks it (names compared ignoring case).
void AddColumnIfMissing(TSqlConnection& connection, const std::string& table, const std::string& column,
                        const std::string& definition);
void CreateIndexIfTableExists(TSqlConnection& connection, const std::string& indexName, const std::string& table,
                              const std::string& columns);
// True when PRAGMA table_info of an existing table lists the column (any case).
bool ColumnExists(TSqlConnection& connection, const std::string& table, const std::string& column);

}  // namespace varnel
