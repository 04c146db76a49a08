#pragma once
// The body of a toolkit test program's main: one application object of the
// given class, offscreen, with the program's font so that Korean captions
// render, then every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "ui/QtPlatformSeams.h"

namespace varnel::test {

template <typename TApplication>
int RunUiTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  InstallQtPlatformSeams();
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  UninstallQtPlatformSeams();
  return rc;
}

}  // namespace varnel::test
