#pragma once
// Fixture of the sales screen's tests on a real X server without a window
// manager: the desktop in a colour the screen never shows, and the screen
// shown there at 1024 x 768, laid out and painted.
#include <memory>

#include "SalesTestSupport.h"
#include "support/RealScreen.h"

namespace varnel::test {

class SalesRealScreenTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
  }
  // The screen on the X server; false when it never showed.
  bool ShowScreen() {
    screen_ = std::make_unique<TfrmSalesMain>(nullptr);
    screen_->setGeometry(0, 0, 1024, 768);
    screen_->show();
    return WaitUntilShown(screen_.get());
  }
};

}  // namespace varnel::test
