// The layout of the "Store and POS" section: minimum field widths on a
// narrow page, a sub terminal's hidden rows leave no gaps, the wheel over a
// combo scrolls the page, the page fills a tall scroll box; screenshots
// narrow and wide in Korean and English.
#include <QScrollBar>
#include <QWheelEvent>

#include <string>

#include "settings/screens/SettingsStoreSectionTest.h"

namespace varnel::test {
namespace {

// The result is in the parent's coordinates, so it can be compared only with the y of a sibling,
// or with the height of the parent itself.
int Bottom(QWidget* w) { return w->y() + w->height(); }

// The content width W of the page (its panels' width less 40).
int ContentWidth(TfraSettingsStoreSection* s) { return s->pnlStoreSettings->width() - 40; }

TEST_F(StoreSectionTest, NarrowPagesKeepTheMinimumFieldWidths) {
  struct TCase {
    int HostWidth;
    bool BelowRate;  // W < 268
    bool BelowName;  // W < 340
  };
  // One width below both limits, one between them and one above both, so each minimum is seen in
  // force and out of force.
  const TCase cases[] = {{560, true, true}, {660, false, true}, {1024, false, false}};
  for (const TCase& c : cases) {
    delete host_;
    Open(c.HostWidth, 768);
    const int W = ContentWidth(s_);
    // These check the table itself: if the page's margins change, a host width may no longer fall
    // on the intended side of a limit.
    ASSERT_EQ(W < 268, c.BelowRate) << "W=" << W;
    ASSERT_EQ(W < 340, c.BelowName) << "W=" << W;
    for (QLineEdit* rate : s_->edtForeignRate) {
      // The field starts at 208 and ends at W + 20, the right margin, unless the minimum applies.
      // At W = 300 it is 112 wide; at W = 260 it stays 80 instead of shrinking to 72. The name
      // field below works the same way and stops at 120 once W drops under 340.
      EXPECT_EQ(rate->width(), std::max(80, W - 188)) << "W=" << W;
      EXPECT_EQ(rate->x(), 208);
    }
    EXPECT_EQ(s_->edtCustomPaymentName->width(), std::max(120, W - 220)) << "W=" << W;
    EXPECT_EQ(s_->btnAddCustomPayment->x(), 20 + s_->edtCustomPaymentName->width() + 8);
    EXPECT_EQ(s_->edtStoreName->width(), W);
    // The log folder button wraps under the send button when both do not fit.
    const bool wrapped = s_->btnOpenLogFolder->y() > s_->btnSendDiagLog->y();
    // Worked out from the real button widths, which depend on the font and the language, rather
    // than from a fixed page width.
    EXPECT_EQ(wrapped, s_->btnSendDiagLog->width() + 8 + s_->btnOpenLogFolder->width() > W) << "W=" << W;
    SaveScreenshot(s_->pnlRoot, "settings-store-page-en-" + std::to_string(c.HostWidth));
  }
}

TEST_F(StoreSectionTest, ASubTerminalClosesTheGapsOfItsHiddenRows) {
  Open();
  EXPECT_EQ(s_->lblScreenMode->y(), Bottom(s_->lblStartScreenHint) + 8);
  EXPECT_EQ(s_->lblTotalRounding->y(), Bottom(s_->lblAdFolderHint) + 8);
  // Taken before the role changes, to compare with the shorter panel afterwards.
  const int standaloneHeight = s_->pnlStoreSettings->height();
  SetRole("sub");
  // Showing the section again makes the open page take up the new role.
  host_->ShowSection(TfrmSettings::kStoreSection);
  EXPECT_TRUE(IsHiddenOnPurpose(s_->lblScreenMode));
  EXPECT_EQ(s_->lblTheme->y(), Bottom(s_->lblStartScreenHint) + 8) << "the theme row moves up";
  EXPECT_EQ(s_->btnSaveStoreSettings->y(), Bottom(s_->lblAdFolderHint) + 8) << "the save button moves up";
  EXPECT_LT(s_->pnlStoreSettings->height(), standaloneHeight);
  // The tax panel follows the shorter store panel at the same distance of 12, so the space is
  // closed between panels as well.
  EXPECT_EQ(s_->pnlTaxSettings->y(), s_->pnlStoreSettings->y() + s_->pnlStoreSettings->height() + 12);
  SaveScreenshot(s_->pnlRoot, "settings-store-page-sub-en");
}

TEST_F(StoreSectionTest, TheWheelOverAComboScrollsThePage) {
  Open();
  QScrollBar* bar = s_->scrollContent->verticalScrollBar();
  // Without room to scroll, the wheel could not move the page and the checks below would mean
  // nothing.
  ASSERT_GT(bar->maximum(), 0) << "the page is taller than the box";
  s_->scrollContent->ensureWidgetVisible(s_->cboTheme, 0, 0);
  Pump();
  // Read after the combo has been brought into view, so a later difference comes from the wheel
  // alone.
  const int before = bar->value();
  const int theme = s_->cboTheme->currentIndex();
  const QPointF local(10, 10);
  // An angle delta of 120 is one notch of a common wheel; the minus sign turns it down.
  QWheelEvent wheel(local, s_->cboTheme->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(s_->cboTheme, &wheel);
  Pump();
  EXPECT_NE(bar->value(), before) << "the page scrolled";
  EXPECT_EQ(s_->cboTheme->currentIndex(), theme) << "the combo kept its value";
  // The tax group rows' type combos scroll the page too.
  boxes_->Answers = {mrYes};
  // The answer is queued above before this change, because a question box raised by it needs its
  // reply ready.
  s_->cboTaxMode->setCurrentIndex(2);
  Tap(s_->btnAddTaxGroup);
  QComboBox* type = s_->TaxGroupRows().at(0)->ClassCombo;
  // The margin of 200 keeps space around the combo, and the position is read again afterwards for
  // the same reason as above.
  s_->scrollContent->ensureWidgetVisible(type, 0, 200);
  Pump();
  const int at = bar->value();
  QWheelEvent up(local, type->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(type, &up);
  EXPECT_NE(bar->value(), at);
  EXPECT_EQ(type->currentIndex(), 0);
}

TEST_F(StoreSectionTest, ThePageFillsATallBoxAndScreenshotsInBothLanguages) {
  Open(1024, 6000);
  // With a box taller than its content the page takes the viewport's height, which leaves empty
  // space under the last panel.
  EXPECT_EQ(s_->pnlRoot->height(), s_->scrollContent->viewport()->height()) << "a short page still fills the box";
  EXPECT_GT(s_->pnlRoot->height(), Bottom(s_->pnlTaxSettings));
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    // The 600 wide page also runs the minimum widths and the wrapping in both languages, whose
    // texts differ in length.
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080), QSize(600, 768)}) {
      delete host_;
      // The page is rebuilt for each size, so s_ and host_ point to new objects from here on.
      Open(size.width(), size.height());
      const std::string tag = std::string(lang == TAppLang::Korean ? "ko-" : "en-") + std::to_string(size.width()) +
                              "x" + std::to_string(size.height());
      EXPECT_EQ(Text(s_->lblSectionTitle), lang == TAppLang::Korean ? "매장·POS" : "Store and POS");
      // Every panel control lies inside its panel.
      for (QWidget* panel : {static_cast<QWidget*>(s_->pnlStoreSettings), static_cast<QWidget*>(s_->pnlTaxSettings)})
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
          if (!IsHiddenOnPurpose(child)) EXPECT_LE(Bottom(child), panel->height()) << FromQ(child->objectName());
      SaveScreenshot(host_, "settings-store-" + tag);
      SaveScreenshot(s_->pnlRoot, "settings-store-page-" + tag);
    }
  }
}

}  // namespace
}  // namespace varnel::test
