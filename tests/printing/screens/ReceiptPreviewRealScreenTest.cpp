// The receipt preview on a real X server without a window manager: the
// borderless window with its own frame over the main window, the white
// paper and the QR symbol on it, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/screens/untReceiptPreview.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class ReceiptPreviewRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    test::SetDesktopColor(test::kDesktopColor);
    main_ = std::make_unique<TAppForm>();
    main_->SetColor(0xF8FAFC);
    main_->setGeometry(0, 0, 1024, 768);
    main_->show();
    ASSERT_TRUE(test::WaitUntilShown(main_.get()));
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    main_.reset();
    FreeUiAssets();
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }
  test::TFakeClock clock_;
  std::unique_ptr<TAppForm> main_;
};

TEST_F(ReceiptPreviewRealScreenTest, ThePreviewShowsItsPaperOverTheMainWindow) {
  TAppEscPosBuilder b(42, "cp949");
  b.Initialize();
  b.SetAlign(1);
  b.WriteLine("Cafe Varnel");
  b.WriteLine("영  수  증");
  b.SetAlign(0);
  b.WriteLeftRight("아메리카노 x2", "9,000");
  b.WriteQrCode("https://varnel.example/r/0042", 5);
  b.WriteLine("Thank you");
  QImage shot;
  QRect window, paper;
  test::WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* form) {
    test::WaitUntilShown(form);
    window = QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
    paper = QRect(form->PaperArea()->mapToGlobal(QPoint(0, 0)), form->PaperArea()->size());
    shot = test::SaveScreenCapture("real-receipt-preview");
    form->SetModalResult(mrClose);
  });
  EXPECT_FALSE(TfrmReceiptPreview::ShowPreview(main_.get(), b.GetPreviewText(), {}));
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QRect(0, 0, 1024, 768).contains(window)) << window.x() << "," << window.y();
  EXPECT_NEAR(window.center().x(), 512, 2) << "centred on the main window";
  EXPECT_NEAR(window.center().y(), 384, 2);
  // The frame line in the classic look, no desktop inside the window.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(window.left(), window.center().y()), QColor(0xCB, 0xD5, 0xE1)))
      << test::ColorText(shot.pixelColor(window.left(), window.center().y()));
  int desktop = 0;
  for (int y = window.top(); y <= window.bottom(); y += 6)
    for (int x = window.left(); x <= window.right(); x += 6)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // White paper on the content colour, with dark QR modules and text on it.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(paper.left() + 3, paper.top() + 3), QColor(0xE8, 0xEE, 0xF5)));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(paper.center().x(), paper.top() + 14), Qt::white));
  int dark = 0;
  for (int y = paper.top(); y < paper.bottom(); ++y)
    for (int x = paper.left(); x < paper.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 60;
  EXPECT_GT(dark, 2000);
}

}  // namespace
}  // namespace varnel
