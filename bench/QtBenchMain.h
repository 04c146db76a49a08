#pragma once
// The main block of a benchmark over real widgets: one offscreen application
// with the program's font, the Qt seams, and a database that openDatabase
// makes (returning its folder), closed and removed once the runs end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>

#include <filesystem>
#include <functional>
#include <string>

#include "core/Database.h"
#include "ui/QtPlatformSeams.h"

namespace varnel::bench {

inline int RunQtBenchmarks(int argc, char** argv, const std::function<std::string()>& openDatabase) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  InstallQtPlatformSeams();
  const std::string dir = openDatabase();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  UninstallQtPlatformSeams();
  Database::FinalizeInstance();
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace varnel::bench
