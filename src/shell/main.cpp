// Program entry: the database steps of start-up, then the main window.
#include <QApplication>
#include <QMainWindow>

#include <exception>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/PathUtils.h"

using namespace varnel;

int main(int argc, char* argv[]) {
  SetCommandLineArg0(argc > 0 ? argv[0] : nullptr);
  QApplication app(argc, argv);
  app.setApplicationName("Varnel AI");

  try {
    uint64_t t0 = GetTickCount64();
    TdmDatabase::Initialize();
    LogElapsed("Bootstrap: database opened", t0);
    t0 = GetTickCount64();
    TLocalMigrationRunner::Run();
    LogElapsed("Bootstrap: migration or upgrade done", t0);
    TLocalSchemaManager::RunReadyCrossCheck();
    LogLine("App bootstrap OK; log file: " + GetLogFilePath());
  } catch (const std::exception& e) {
    LogLine(std::string("App bootstrap FAILED: ") + e.what());
    Database::FinalizeInstance();
    return 1;
  }

  QMainWindow window;
  window.setWindowTitle("Varnel AI");
  window.resize(1024, 768);
  window.show();
  int rc = app.exec();
  Database::FinalizeInstance();
  CloseLogStream();
  return rc;
}
