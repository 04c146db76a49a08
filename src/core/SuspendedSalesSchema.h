#pragma once
// The held-sale table: held sales live in the local table suspended_sales;
// leftovers of an abandoned shared design are removed only when empty.
#include <string>

#include "core/SqlLayer.h"

namespace varnel {

void EnsureSuspendedSalesLocalSchema(TSqlConnection& connection);
bool SchemaMetaKeyExists(TSqlConnection& connection, const std::string& key);
std::string GetSqliteVersion(TSqlConnection& connection);
bool SqliteSupportsPartialIndexes(TSqlConnection& connection);
// The version rule on a text such as "3.40.1".
bool VersionSupportsPartialIndexes(const std::string& version);

}  // namespace varnel
