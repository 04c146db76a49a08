// One QApplication for every toolkit test, offscreen, with the program's
// font so that Korean captions render.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "ui/QtPlatformSeams.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  varnel::InstallQtPlatformSeams();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  varnel::UninstallQtPlatformSeams();
  return rc;
}
