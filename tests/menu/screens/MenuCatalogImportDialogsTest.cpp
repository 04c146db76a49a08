// The catalog import preview and the import/export help, driven offscreen
// in their popup host: errors keep Import off, another store's package
// needs the tick, a failed import keeps the preview open, and the help
// scrolls within its text. Screenshots in both languages.
#include <QCheckBox>
#include <QScrollBar>

#include <chrono>
#include <thread>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuImageDownloader.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untMenuCatalogImportExportHelp.h"
#include "menu/screens/untMenuCatalogImportPreview.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestDb.h"
#include "ui/AppWaitDialog.h"

namespace varnel::test {
namespace {

using TPreview = TfrmMenuCatalogImportPreview;

// Each test builds a package in memory, lets the service validate it, and hands both to the
// preview, whose callback checks and taps widgets while the dialog is up. What the import did is
// then read from the return value, the gathered messages and the menus table. The store id read in
// SetUp runs through all of this: it goes into the manifest, the validation and the dialog, so a
// package matches its store unless a test changes the manifest.
class MenuCatalogImportDialogsTest : public MenuDialogTest {
 protected:
  // The role is written before EnsureDefaults, so the defaults are laid down with "standalone"
  // already in place. store_ must be filled before Package or Validate is called.
  void SetUp() override {
    MenuDialogTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::EnsureDefaults();
    Exec("DELETE FROM terminals");
    Exec("DELETE FROM printer_profiles");
    store_ = TStoreContextService::GetStoreId();
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    MenuDialogTest::TearDown();
  }
  // Gives a package that validates without errors: one category and one menu, joined by the code
  // "C". Tests then spoil or add just what they are about. A delivery hint switches the preview to
  // its delivery captions.
  TMenuCatalogImportPackage Package(const std::string& hint = "merge_upsert") {
    TMenuCatalogImportPackage p;
    p.Manifest = {1, "T", store_, "Main", TStoreContextService::GetCurrencyCode(),
                  TStoreContextService::GetCurrencyMinorUnit(), 0, hint};
    p.CategoryRows.push_back({{"categories.csv", 2}, "C", "Coffee", "", "", "", ""});
    TMenuCatalogImportMenuRow m;
    // File name and row number travel with the data, and the issue grid shows them back as
    // "menus.csv" and "2".
    m.Row = {"menus.csv", 2};
    m.MenuCode = "AME";
    m.Name = "Americano";
    m.CategoryCode = "C";
    // The price is text, as in a CSV cell, so a test can blank it to get a "required" error.
    m.BasePrice = "4500";
    p.MenuRows.push_back(m);
    return p;
  }
  TMenuCatalogImportValidationResult Validate(const TMenuCatalogImportPackage& p) {
    TMenuCatalogImportValidationResult v;
    service_.ValidatePackage(p, store_, v);
    return v;
  }
  // The callback runs while Execute is still waiting, so all widget checks belong inside it. The
  // result is true only when the import went through; a cancelled preview gives false.
  bool Preview(const TMenuCatalogImportPackage& p, const TMenuCatalogImportValidationResult& v,
               const std::function<void(TPreview*)>& act) {
    return Run<TPreview>(act, [&] { return TPreview::Execute(nullptr, &service_, v, store_, p); });
  }
  // A cell without an item reads as an empty string, just like a blank one. The result has one
  // entry per column, so comparing it with four strings also pins the column count.
  static std::vector<std::string> Row(QTableWidget* grid, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < grid->columnCount(); ++c)
      out.push_back(grid->item(row, c) ? FromQ(grid->item(row, c)->text()) : std::string());
    return out;
  }
  int64_t Menus() { return Count("SELECT COUNT(*) FROM menus WHERE menu_code = 'AME'"); }

  TMenuCatalogImportService service_;
  std::string store_;
};

// Two separate faults are planted: a blank base price, and two default items in one single-select
// group. The group error has an empty row cell, as it concerns rows 2 and 3 together, while the
// price error names its row.
TEST_F(MenuCatalogImportDialogsTest, ErrorsAreListedAndKeepImportOff) {
  auto p = Package();
  p.MenuRows[0].BasePrice = "";
  TMenuCatalogImportOptionGroupRow g{{"option_groups.csv", 2}, "G", "Size", "single", "", "", "", "", ""};
  p.OptionGroupRows.push_back(g);
  p.OptionItemRows.push_back({{"option_items.csv", 2}, "G", "A", "Small", "", "true", "", ""});
  p.OptionItemRows.push_back({{"option_items.csv", 3}, "G", "B", "Large", "", "true", "", ""});
  // Validated once, before the language loop, so the issue texts stay in English in both rounds
  // while the summary label follows the language.
  const auto v = Validate(p);
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    const bool imported = Preview(p, v, [&](TPreview* d) {
      EXPECT_FALSE(d->ImportButton()->isEnabled());
      ASSERT_EQ(d->grdIssues->rowCount(), 2);
      EXPECT_EQ(Row(d->grdIssues, 0),
                (std::vector<std::string>{"option_items.csv", "", "is_default",
                                          "single-select group 'G' allows only one default item"}));
      EXPECT_EQ(Row(d->grdIssues, 1),
                (std::vector<std::string>{"menus.csv", "2", "base_price", "base_price is required"}));
      EXPECT_NE(FromQ(d->lblSummary->text()).find(lang == TAppLang::English ? "Errors: 2" : "오류: 2"),
                std::string::npos);
      EXPECT_FALSE(d->lblWarning->isVisible());
      Tap(d->ImportButton());  // disabled: nothing happens
      EXPECT_TRUE(d->isVisible());
      SaveScreenshot(d->window(), lang == TAppLang::English ? "menu_import_preview_errors_en"
                                                           : "menu_import_preview_errors_ko");
    });
    EXPECT_FALSE(imported);
  }
  // Covers both rounds: tapping the disabled button must not raise even a message.
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Menus(), 0);
}

// A store mismatch is a warning and not an error, so Import is enabled from the start. The first
// tap is refused for want of the tick, and the second, after ticking, imports.
TEST_F(MenuCatalogImportDialogsTest, AnotherStoresPackageNeedsTheTickBeforeItImports) {
  auto p = Package();
  p.Manifest.StoreProfileId = "other-store";
  const auto v = Validate(p);
  ASSERT_TRUE(v.StoreMismatch);
  const bool imported = Preview(p, v, [&](TPreview* d) {
    EXPECT_TRUE(d->ImportButton()->isEnabled());
    EXPECT_TRUE(d->lblWarning->isVisible());
    EXPECT_EQ(FromQ(d->lblWarning->text()), "Package store profile differs from the current store. ");
    EXPECT_TRUE(d->chkConfirmMismatch->isVisible());
    EXPECT_FALSE(d->chkConfirmMismatch->isChecked());
    // An issue list without errors still has a row, with three blank cells and "No errors" in the
    // last.
    EXPECT_EQ(Row(d->grdIssues, 0), (std::vector<std::string>{"", "", "", "No errors"}));
    SaveScreenshot(d->window(), "menu_import_preview_mismatch_en");
    Tap(d->ImportButton());
    // The refusal is collected here because the check after the dialog expects the completion text
    // alone.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Confirm the mismatch warning before importing."});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Menus(), 0);
    // The click lands near the left edge, on the box itself. A check box reacts only over its box
    // and caption, so the middle of a wide one might miss.
    QTest::mouseClick(d->chkConfirmMismatch, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    EXPECT_TRUE(d->chkConfirmMismatch->isChecked());
    Tap(d->ImportButton());
  });
  EXPECT_TRUE(imported);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Import completed.\r\nCategories: +1 / ~0\r\nMenus: +1 / "
                                                     "~0\r\nOption groups: +0 / ~0\r\nKitchen routes: 0"});
  EXPECT_EQ(Menus(), 1);
}

// The role becomes "sub" only after validation, so the preview opens with no errors and an enabled
// button, and the refusal comes from the import attempt itself.
TEST_F(MenuCatalogImportDialogsTest, ADeliveryMenuShowsItsCaptionsAndAFailedImportStaysOpen) {
  const auto p = Package("Delivery_baemin");
  const auto v = Validate(p);
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TMultiPosSettingsService::ResetForTests();
  const bool imported = Preview(p, v, [&](TPreview* d) {
    EXPECT_EQ(FromQ(d->windowTitle()), "Import Delivery Menu Preview");
    EXPECT_EQ(FromQ(d->lblImportMode->text()), "Import mode: delivery menu merge upsert");
    EXPECT_EQ(FromQ(d->grdIssues->horizontalHeaderItem(0)->text()), "Section");
    EXPECT_EQ(FromQ(d->lblSummary->text()),
              "Categories: 1\r\nMenus: 1\r\nOption groups: 0\r\nOption items: 0\r\nMenu-option links: 0\r\n"
              "Errors: 0\r\nWarnings: 0");
    Tap(d->ImportButton());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"상품정보는 메인포스에서만 가져오기할 수 있습니다."});
    EXPECT_TRUE(d->isVisible());
    SaveScreenshot(d->window(), "menu_import_preview_delivery_en");
    // The failed import left the preview open, so the test closes it, which is why Execute returns
    // false.
    Tap(d->CancelButton());
  });
  EXPECT_FALSE(imported);
  EXPECT_EQ(Menus(), 0);
}

// The pictures of a delivery menu download on a worker behind a wait card
// that counts them; Cancel ends the wait at once and the import writes
// nothing, the preview staying open for another try.
TEST_F(MenuCatalogImportDialogsTest, PicturesDownloadBehindAWaitThatCountsThemAndCancelWritesNothing) {
  // The eight bytes are the PNG signature and the rest is plain text, so the body looks like a
  // picture only by its opening bytes.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "a picture";
  // The handler needs the server it belongs to, which does not exist until the constructor
  // returns. The pointer is captured by reference and set right after; no request comes before the
  // import is tapped.
  TLoopbackHttpServer* self = nullptr;
  TLoopbackHttpServer pictures([&png, &self](const httplib::Request& req, httplib::Response& res) {
    // The second picture never comes: the wait is still up when Cancel is tapped.
    if (req.path == "/hold.png") self->Pause(30000);
    res.set_content(png, "image/png");
  });
  self = &pictures;
  // This allowance is static and would outlast the test, so it is put back to 0 once the dialog is
  // done.
  TMenuImageDownloader::AllowLoopbackPortForTests(pictures.Port());
  auto p = Package("Delivery_baemin");
  p.MenuRows[0].ImageUrl = pictures.BaseUrl() + "/first.png";
  // The copy keeps the category and price; row, code, name and picture address are replaced so
  // that the two menus do not collide.
  TMenuCatalogImportMenuRow second = p.MenuRows[0];
  second.Row = {"menus.csv", 3};
  second.MenuCode = "LAT";
  second.Name = "Latte";
  second.ImageUrl = pictures.BaseUrl() + "/hold.png";
  p.MenuRows.push_back(second);
  const auto v = Validate(p);
  std::string caption, status;
  const bool imported = Preview(p, v, [&](TPreview* d) {
    // Registered before Import is tapped, because that tap does not return until the wait has
    // ended.
    WhenModalShows<TAppWaitDialog>([&](TAppWaitDialog* wait) {
      caption = FromQ(wait->CaptionLabel()->text());
      // Events are pumped by hand, as the label cannot change while this callback holds the GUI
      // thread. The 4000 rounds sleep 5 ms each, at least 20 seconds in all; after that the status
      // is recorded as it stands and the check below fails.
      for (int i = 0; i < 4000 && FromQ(wait->StatusLabel()->text()) != "1 / 2"; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      status = FromQ(wait->StatusLabel()->text());
      SaveScreenshot(wait, "menu_import_pictures_wait_en");
      Tap(wait->CancelButton());
    });
    Tap(d->ImportButton());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The import was cancelled."});
    EXPECT_TRUE(d->isVisible());
    Tap(d->CancelButton());
  });
  TMenuImageDownloader::AllowLoopbackPortForTests(0);
  EXPECT_FALSE(imported);
  EXPECT_EQ(caption, "Downloading the menu pictures...");
  EXPECT_EQ(status, "1 / 2") << "the first picture came, the second is on its way";
  // Counts the whole table, so neither menu may be there, not even the one whose picture had
  // arrived.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 0);
}

TEST_F(MenuCatalogImportDialogsTest, TheHelpScrollsWithinItsText) {
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    bool shown = false;
    // Armed anew in each round, before ShowHelp blocks. The flag proves that the callback ran,
    // since its checks would otherwise be skipped silently.
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      auto* d = host->findChild<TfrmMenuCatalogImportExportHelp*>();
      ASSERT_NE(d, nullptr);
      shown = true;
      const std::string text = FromQ(d->lblHelp->text());
      EXPECT_TRUE(StartsWith(text, lang == TAppLang::English ? "■ Overview\r\nYou can save" : "■ 개요\r\n메뉴 카탈로그"));
      EXPECT_NE(text.find("\r\n\r\n■ "), std::string::npos);
      EXPECT_NE(text.find("\r\n  - menus.csv\r\n"), std::string::npos);
      EXPECT_FALSE(EndsWith(text, "\n"));
      EXPECT_EQ(FromQ(d->windowTitle()), lang == TAppLang::English ? "CSV Import/Export Help" : "CSV 저장·불러오기 도움말");
      SaveScreenshot(d->window(), lang == TAppLang::English ? "menu_import_help_en" : "menu_import_help_ko");
      const int range = d->ScrollRange();
      ASSERT_GT(range, 0) << "the text is longer than the box";
      // Already at the top, so the position must stay at 0 and not go negative.
      Tap(d->btnScrollUp);
      EXPECT_EQ(d->ScrollPosition(), 0);
      Tap(d->btnScrollDown);
      // One tap moves 160, cut off at the end: a range of 500 gives 160, a range of 100 gives 100.
      EXPECT_EQ(d->ScrollPosition(), std::min(160, range));
      // With the tap before, 61 steps of 160 reach the end of any range up to 9760.
      for (int i = 0; i < 60; ++i) Tap(d->btnScrollDown);
      EXPECT_EQ(d->ScrollPosition(), range);
      Tap(d->btnScrollUp);
      // One step back from the end: 500 gives 340, and 100 gives 0.
      EXPECT_EQ(d->ScrollPosition(), std::max(0, range - 160));
      host->SetModalResult(mrCancel);
    });
    TfrmMenuCatalogImportExportHelp::ShowHelp(nullptr);
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace varnel::test
