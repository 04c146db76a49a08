// The payment popup on a real X server without a window manager or a
// compositing manager, captured from the screen after the cashier chose a
// suggestion.
#include <gtest/gtest.h>

#include "PaymentPopupWindowSupport.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel::test {
namespace {

class PaymentPopupRealScreenTest : public PaymentPopupWindowTest {
 protected:
  void SetUp() override {
    PaymentPopupWindowTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
  }
};

TEST_F(PaymentPopupRealScreenTest, PopupShowsItsHalvesAndTheChosenTenderAsDrawn) {
  TfrmPaymentPopup* p = Show(45000);
  p->move(0, 0);
  ASSERT_TRUE(WaitUntilShown(p));
  Tap(p->FSmartCashButtons[1]);
  SettleScreen();
  const QRect area(p->mapToGlobal(QPoint(0, 0)), p->size());
  const QImage shot = SaveScreenCapture("real-payment-popup", area);
  ASSERT_FALSE(shot.isNull());
  auto at = [&](QWidget* w, QPoint local) { return w->mapToGlobal(local) - area.topLeft(); };
  // The Cash button is the chosen tender: filled blue.
  const QPoint cash = at(p->FCashButton, QPoint(6, p->FCashButton->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(cash), QColor(0x3B, 0x82, 0xF6), 8)) << ColorText(shot.pixelColor(cash));
  // The Card button is outlined: white inside.
  const QPoint card = at(p->FCardButton, QPoint(6, p->FCardButton->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(card), Qt::white, 8)) << ColorText(shot.pixelColor(card));
  // The summary band is #FAFAFA, and the typed amount shows in dark text.
  const QPoint band = at(p->FSummaryPanel, QPoint(2, 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(band), QColor(0xFA, 0xFA, 0xFA), 4)) << ColorText(shot.pixelColor(band));
  const QRect amount(at(p->FInputAmountLabel, QPoint(0, 0)), p->FInputAmountLabel->size());
  int dark = 0;
  for (int y = amount.top(); y <= amount.bottom(); ++y)
    for (int x = amount.left(); x <= amount.right(); ++x) dark += Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 30);
  EXPECT_EQ(p->Model().EnteredAmount(), 50000);
}


TEST_F(PaymentPopupRealScreenTest, AtTheSmallScreenThePopupStandsOnItsSheetAndShadow) {
  // The sales screen's white bottom row runs under the popup's margin.
  owner_->setGeometry(0, 0, 1024, 768);
  owner_->SetColor(0xFFFFFF);
  owner_->show();
  SetApplicationMainForm(owner_.get());
  ASSERT_TRUE(WaitUntilShown(owner_.get()));
  TfrmPaymentPopup* p = Show(45000);
  ASSERT_TRUE(WaitUntilShown(p));
  SettleScreen();
  const QRect card = OnScreen(p);
  const QImage shot = SaveScreenCapture("real-payment-popup-1024x768");
  SetApplicationMainForm(nullptr);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(card.size(), TfrmPaymentPopup::TargetClientSize(QSize(1024, 768)));
  EXPECT_LE(card.width(), 1024 - 80);
  EXPECT_LE(card.height(), 768 - 80);
  ExpectCentredOver(card, QRect(0, 0, 1024, 768));
  ExpectSoundCard(shot, card);
  // The sheet's frame runs round it, on every side.
  const QColor frame = ToQColor(PopupSheet().Frame);
  for (const QPoint at : {QPoint(card.left(), card.center().y()), QPoint(card.right(), card.center().y()),
                          QPoint(card.center().x(), card.top()), QPoint(card.center().x(), card.bottom())})
    ExpectColorAt(shot, at, frame, 6, "the sheet's frame");
  // Its shadow falls on the screen beneath: darker below the popup than the
  // white far from it.
  ExpectColorAt(shot, QPoint(4, 4), Qt::white, 2, "the screen away from the popup");
  const int below = Brightness(shot.pixelColor(card.center().x(), card.bottom() + 4));
  EXPECT_LT(below, Brightness(QColor(Qt::white)) - 6) << "no shadow under the popup";
  const int beside = Brightness(shot.pixelColor(card.right() + 3, card.center().y()));
  EXPECT_LT(beside, Brightness(QColor(Qt::white)) - 3) << "no shadow beside the popup";
}

TEST_F(PaymentPopupRealScreenTest, ASplitSharesLabelFitsItsColumnOrEndsWithAnEllipsis) {
  SetAppLang(TAppLang::Korean);
  TDutchPayContext split;
  split.Active = true;
  split.Mode = dpmItems;
  split.TableName = "T1";
  split.Label = "분할 결제 / 품목 선택 (잔액)";
  auto owned = std::make_unique<TfrmPaymentPopup>(owner_.get(), 18000, split, DefaultPaymentPopupOptions(),
                                                  Callbacks());
  TfrmPaymentPopup* p = owned.get();
  popups_.push_back(std::move(owned));
  p->ApplyPopupSize();
  p->move(0, 0);
  p->show();
  ASSERT_TRUE(WaitUntilShown(p));
  SettleScreen();
  QLabel* value = p->FSummaryValueLabels[3];
  ASSERT_EQ(Text(value), split.Label);
  const QImage shot = SaveScreenCapture("real-payment-popup-split-label", OnScreen(p));
  ASSERT_FALSE(shot.isNull());
  const QRect column(value->mapTo(p, QPoint(0, 0)), value->size());
  const QColor band = shot.pixelColor(column.left() + 1, column.top() + 1);
  const auto [first, last] = InkColumns(shot, column, band);
  ASSERT_GE(first, 0) << "the label shows nothing";
  EXPECT_GT(first, column.left() + 1) << "the text is cut on the left";
  EXPECT_LT(last, column.right() - 1) << "the text is cut on the right";
  const QString shown = LabelShownText(value);
  EXPECT_TRUE(shown == value->text() || shown.endsWith(QChar(0x2026))) << FromQ(shown);
  EXPECT_TRUE(shown.startsWith(ToQ("분할"))) << "it keeps its start: " << FromQ(shown);
  // The three other columns still show their titles and amounts.
  for (int i = 0; i < 3; ++i) ExpectInk(shot, QRect(p->FSummaryValueLabels[i]->mapTo(p, QPoint(0, 0)),
                                                    p->FSummaryValueLabels[i]->size()), "a summary value");
}

// A refused store on the cash page: once its box is closed the page is
// headed by the line that the payment is not saved, drawn in red above the
// amount, which moves down to make room for it.
TEST_F(PaymentPopupRealScreenTest, ARefusedStoresLineHeadsTheCashPageInRed) {
  log_.StoreRefuses = true;
  log_.StoreRefusal = "Payment processing error: A database rule refused this change.";
  TfrmPaymentPopup* p = Show(12300);
  p->move(0, 0);
  ASSERT_TRUE(WaitUntilShown(p));
  Tap(p->FSmartCashButtons[1]);
  Tap(p->FWorkActionButton);
  ASSERT_FALSE(boxes_->Shown.empty()) << "the refusal was told";
  SettleScreen();
  ASSERT_TRUE(p->FCashWorkPanel->isVisible());
  ASSERT_TRUE(p->FCardStatusLabel->isVisible());
  const QImage shot = SaveScreenCapture("real-payment-popup-store-refused", OnScreen(p));
  ASSERT_FALSE(shot.isNull());
  const QRect line(p->FCardStatusLabel->mapTo(p, QPoint(0, 0)), p->FCardStatusLabel->size());
  const QRect input(p->FInputPanel->mapTo(p, QPoint(0, 0)), p->FInputPanel->size());
  EXPECT_LT(line.bottom(), input.top()) << "the line and the amount overlap";
  EXPECT_GT(CountNear(shot, line, QColor(0xDC, 0x26, 0x26), 1, 60), 10) << "the line is drawn in red";
  ExpectInk(shot, input, "the amount");
  const QRect page(p->FCashWorkPanel->mapTo(p, QPoint(0, 0)), p->FCashWorkPanel->size());
  for (TAppTileButton* key : p->FKeypadButtons)
    EXPECT_TRUE(page.contains(QRect(key->mapTo(p, QPoint(0, 0)), key->size()))) << "a key is cut off the page";
}

}  // namespace
}  // namespace varnel::test
