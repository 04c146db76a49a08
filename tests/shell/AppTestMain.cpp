// The program's own application object, offscreen, for the tests of what it
// does with an exception that escapes an event handler.
#include <gtest/gtest.h>

#include <QFont>

#include "shell/AppExceptionDisplay.h"
#include "ui/QtPlatformSeams.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  varnel::TVarnelApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  varnel::InstallQtPlatformSeams();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  varnel::UninstallQtPlatformSeams();
  return rc;
}
