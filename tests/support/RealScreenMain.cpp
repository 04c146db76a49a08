// One QApplication on the X server that run-on-xvfb started, with the
// program's font, for every real-screen test of an executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <cstdio>

#include "ui/QtPlatformSeams.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "These tests need an X server: run them through ctest, or through run-on-xvfb.\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  varnel::InstallQtPlatformSeams();
  int rc = RUN_ALL_TESTS();
  varnel::UninstallQtPlatformSeams();
  return rc;
}
