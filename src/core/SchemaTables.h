#pragma once
// Column definitions of the local tables that the schema upgrade creates.
#include <string>
#include <vector>

namespace varnel {

struct TSchemaColumnDef {
  std::string Name;
  std::string Definition;
};

struct TSchemaTableDef {
  std::string Name;
  std::vector<TSchemaColumnDef> Columns;
  std::vector<std::string> Constraints;  // table constraints after the columns
};

const std::vector<TSchemaTableDef>& SchemaTableDefs();
const TSchemaTableDef& FindSchemaTable(const std::string& name);
// "CREATE TABLE [IF NOT EXISTS] name (col def, …, constraints)".
std::string BuildCreateTableSql(const TSchemaTableDef& def, bool ifNotExists);
// The IF NOT EXISTS statement of a table above.
std::string CreateTableSql(const std::string& name);

}  // namespace varnel
