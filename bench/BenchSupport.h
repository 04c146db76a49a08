#pragma once
// What the benchmarks share: a migrated database in a data folder of its own,
// and plain statements to seed it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Database.h"
#include "core/MigrationRunner.h"

namespace varnel::bench {

inline void Exec(const std::string& sql) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->ExecSQL();
  });
}

// Points LOCALAPPDATA at a new temporary folder, opens the database there and
// migrates it; returns the folder.
inline std::string OpenMigratedDatabase(const char* prefix = "varnel-bench") {
  std::string dir = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(dir.data())) std::abort();
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  return dir;
}

}  // namespace varnel::bench
