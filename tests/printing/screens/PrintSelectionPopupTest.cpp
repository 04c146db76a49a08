// The print choice in its popup host: which documents an order, an open
// table order on the main terminal and one on a sub terminal are offered,
// the form's height for each, and the answers of a tap and of Close.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/screens/untPrintSelectionPopup.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

namespace varnel::test {
namespace {

using P = TfrmPrintSelectionPopup;

// The terminal role lives in an app setting that TMultiPosSettingsService reads, so the service is
// reset on both sides of a test: a role set by one test must not reach the next.
class PrintSelectionPopupTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
  }
  // Undoes SetUp in reverse, so the service drops its state before the base class takes its own
  // part down.
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    UiDatabaseTest::TearDown();
  }
};

struct TCase {
  const char* Name;
  TMultiPosRole Role;
  bool TableSession;
  // TapIndex counts along this list, so the order here must match the buttons on screen.
  std::vector<std::string> Shown;  // English captions from the top, Close last
  int ClientHeight;
  int TapIndex;  // the button tapped; the last one is Close
  int Expected;
};

TEST_F(PrintSelectionPopupTest, OffersTheDocumentsOfTheOrderAndAnswersTheTap) {
  // Only the table order on a sub terminal loses a document: Interim bill goes and nothing
  // replaces it, which leaves two buttons and a form 64 lower, 284 - 64 = 220.
  const TCase cases[] = {
      {"order", TMultiPosRole::Main, false, {"Customer Receipt", "Kitchen Order Ticket", "Close"}, 284, 0,
       P::kCustomerReceipt},
      {"order_standalone_kitchen", TMultiPosRole::Standalone, false,
       {"Customer Receipt", "Kitchen Order Ticket", "Close"}, 284, 1, P::kKitchenTicket},
      {"table_main", TMultiPosRole::Main, true, {"Interim bill", "Kitchen Order Ticket", "Close"}, 284, 0,
       P::kInterimBill},
      {"table_sub", TMultiPosRole::Sub, true, {"Kitchen Order Ticket", "Close"}, 220, 0, P::kKitchenTicket},
      {"order_sub_closed", TMultiPosRole::Sub, false, {"Customer Receipt", "Kitchen Order Ticket", "Close"}, 284, 2,
       P::kNone},
  };
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      TServerSessionService::SetAppSetting("multi_pos_role", c.Role == TMultiPosRole::Sub    ? "sub"
                                                             : c.Role == TMultiPosRole::Main ? "main"
                                                                                             : "standalone");
      // The reset has to follow the write of the setting, and the assert below stops the case if
      // the new role did not arrive.
      TMultiPosSettingsService::ResetForTests();
      ASSERT_EQ(TMultiPosSettingsService::GetRole(), c.Role);
      bool shown = false;
      // The handler is registered before Execute, because Execute returns only after the popup is
      // answered.
      WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
        P* p = host->findChild<P*>();
        ASSERT_NE(p, nullptr);
        shown = true;
        EXPECT_EQ(host->Title()->text(), ToQ(lang == TAppLang::English ? "Print Selection" : "출력 선택"));
        EXPECT_EQ(p->TitleLabel()->text(), ToQ(lang == TAppLang::English ? "Select a print type" : "출력 종류를 선택하세요"));
        std::vector<TAppTileButton*> visible;
        for (TAppTileButton* b : {p->CustomerReceiptButton(), p->InterimBillButton(), p->KitchenButton(),
                                  p->CloseButton()})
          if (b->isVisible()) visible.push_back(b);
        // Sorting by y turns an index into a place on the screen, whatever order the accessors are
        // listed in.
        std::sort(visible.begin(), visible.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        // An assert and not an expect, because the loop below and the tap index both lists by the
        // same number.
        ASSERT_EQ(visible.size(), c.Shown.size());
        for (size_t i = 0; i < visible.size(); ++i) {
          // The step of 64 is a button of 52 and a gap of 12. The third button starts at 74 + 128
          // = 202 and ends at 254, which leaves 30 below it in a form of 284.
          EXPECT_EQ(visible[i]->geometry(), QRect(30, 74 + 64 * static_cast<int>(i), 320, 52));
          if (lang == TAppLang::English) EXPECT_EQ(FromQ(visible[i]->Caption()), c.Shown[i]);
        }
        EXPECT_EQ(p->height(), c.ClientHeight);
        if (lang == TAppLang::Korean) SaveScreenshot(host, std::string("print_selection_") + c.Name + "_ko");
        else SaveScreenshot(host, std::string("print_selection_") + c.Name);
        Tap(visible[static_cast<size_t>(c.TapIndex)]);
      });
      EXPECT_EQ(P::Execute(nullptr, c.TableSession), c.Expected);
      // A failed assert inside the handler leaves only the handler, so this flag shows that the
      // popup really was found.
      EXPECT_TRUE(shown);
    }
  }
}

// The host's own close button must give the same answer as the popup's Close, although no button
// of the popup was tapped.
TEST_F(PrintSelectionPopupTest, TheHostsCloseButtonAnswersNothing) {
  WhenModalShows<TAppPopupHostForm>([](TAppPopupHostForm* host) { Tap(host->CloseButton()); });
  EXPECT_EQ(P::Execute(nullptr, true), P::kNone);
}

}  // namespace
}  // namespace varnel::test
