#pragma once
// A plain main window on a real X server, for the dialogs and popups that
// centre on the program's main form, and the fixture that shows it.
#include <QRect>

#include <memory>

#include <gtest/gtest.h>

#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class TRealScreenMainWindow : public TAppForm {
 public:
  explicit TRealScreenMainWindow(const QRect& geometry) {
    SetColor(0xF8FAFC);
    setGeometry(geometry);
  }
};

// Shows the main window on a desktop of a known colour, so a capture tells
// the desktop from the program's own pixels.
class RealScreenMainWindowTest : public UiDatabaseTest {
 protected:
  explicit RealScreenMainWindowTest(const QRect& geometry = QRect(40, 20, 1000, 700)) : geometry_(geometry) {}
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
    main_ = std::make_unique<TRealScreenMainWindow>(geometry_);
    main_->show();
    ASSERT_TRUE(WaitUntilShown(main_.get()));
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    main_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<TRealScreenMainWindow> main_;

 private:
  QRect geometry_;
};

}  // namespace varnel::test
