#pragma once
// Creates a new database from the initial migration script (under a ".bak"
// safety copy that is restored when anything fails) and runs the schema
// upgrade at every start.
#include <string>
#include <vector>

#include "core/SqlLayer.h"

namespace varnel {

class TLocalMigrationRunner {
 public:
  static void Run();
  static std::string FindInitialMigrationScript();
  static bool SchemaMetaTableExists(TSqlConnection& connection);
  static void PrepareBackupCopy(const std::string& dbPath, const std::string& bakPath);
  static void RestoreFromBackup(const std::string& bakPath, const std::string& dbPath);
};

void RunSqlScript(TSqlConnection& connection, const std::string& fileName);
std::vector<std::string> LoadSqlScriptStatements(const std::string& text);

}  // namespace varnel
