// The sales screen driven offscreen as a cashier drives it: category tabs,
// product taps and pages, the option selector, an open price, a barcode
// scan and a second tap that merges; the cart and the summary checked
// against the sale's own totals; the locks while options are chosen; the
// screen in every look, language and window size, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "printing/OrderPrintSettingsService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "support/FakeScreens.h"
#include "support/RecordingPaintDevice.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/TestDb.h"
#include "SalesTestSupport.h"
#include "ui/TouchInputDialog.h"

namespace varnel::test {
namespace {

using TShown = std::vector<std::string>;

std::string Text(QLabel* l) { return FromQ(l->text()); }

// Returns the texts oldest first, for the whole test so far. Comparing the full list also proves
// that no other message appeared, while back() looks at the latest one.
std::vector<std::string> MessagesShown(const TScriptedMessageDialogs& boxes) {
  std::vector<std::string> texts;
  for (const TShownDialog& d : boxes.Shown) texts.push_back(d.Text);
  return texts;
}

// Types the amount into the next number dialog and confirms it.
void AnswerNumberDialog(const std::string& value) {
  // Has to be called before the tap that opens the dialog, since that tap does not return until
  // the dialog closes. The value is captured by copy because the handler runs after this function
  // has returned.
  WhenModalShows<TfrmTouchInputDialog>([value](TfrmTouchInputDialog* d) {
    d->Edit()->setText(ToQ(value));
    Tap(d->OkButton());
  });
}

// Adds nothing to the shared fixture; its own type gives these tests their suite name. The later
// unnamed namespaces of this file are the same namespace, so they can go on using it and the
// helpers above.
class SalesMainTest : public SalesScreenTest {};

TEST_F(SalesMainTest, ACashierRingsUpASaleAndTheSummaryFollowsTheSale) {
  SetAppLang(TAppLang::English);
  // Needed for the scan further down; with the setting off, the same barcode is ignored.
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  ASSERT_EQ(s->SelectedCategoryId(), "all");
  EXPECT_TRUE(s->btnCategoryAll->Active());
  EXPECT_TRUE(s->IsIdle());

  // Coffee: twenty menus on two pages of sixteen.
  Tap(Tab("Coffee"));
  EXPECT_EQ(s->SelectedCategoryId(), "c-coffee");
  EXPECT_TRUE(Tab("Coffee")->Active());
  EXPECT_FALSE(s->btnCategoryAll->Active());
  EXPECT_EQ(s->GridMetrics().CardsPerPage, 16);
  EXPECT_EQ(ShownMenuNames().size(), 16u);
  EXPECT_EQ(Text(s->lblPageInfo), "1/2");
  EXPECT_FALSE(s->pnlProductPager->isHidden());
  EXPECT_EQ(ShownMenuNames().front(), "Cafe Latte");

  Tap(Card("Americano"));
  // CartText writes a line as name, quantity and unit price, followed by the chosen options in
  // brackets.
  EXPECT_EQ(CartText(), (TShown{"Americano x1 @4000"}));
  EXPECT_FALSE(s->IsIdle());

  Tap(s->btnNextPage);
  EXPECT_EQ(s->ProductPage(), 1);
  EXPECT_EQ(Text(s->lblPageInfo), "2/2");
  // Twenty menus less the sixteen of the first page leave four.
  EXPECT_EQ(ShownMenuNames(), (TShown{"Con Panna", "Dolce Latte", "Caramel Latte", "Hazelnut Latte"}));
  EXPECT_FALSE(s->btnNextPage->isEnabled());
  Tap(Card("Hazelnut Latte"));
  Tap(s->btnPrevPage);
  EXPECT_EQ(s->ProductPage(), 0);

  // The latte opens the option selector over the products.
  Tap(Card("Cafe Latte"));
  TfraMenuOptionSelector* sel = s->OptionSelector();
  ASSERT_NE(sel, nullptr);
  // SubMode is 1 while the selector is open and 0 once it is confirmed or cancelled.
  EXPECT_EQ(s->SubMode(), 1);
  EXPECT_FALSE(sel->isHidden());
  EXPECT_TRUE(s->sbProductGrid->isHidden());
  EXPECT_FALSE(s->btnPayment->isEnabled());
  EXPECT_FALSE(s->btnDiscount->isEnabled());
  // The latte is still pending: the cart holds the Americano and the Hazelnut Latte until Confirm
  // is pressed.
  EXPECT_EQ(CartText().size(), 2u);
  ASSERT_EQ(sel->CardCount(), 2);
  EXPECT_EQ(Text(sel->HeaderLabel()), "Cafe Latte Option Selection");
  EXPECT_EQ(Text(sel->GroupRule(0)), "Required · Select at least 1");
  EXPECT_EQ(Text(sel->GroupRule(1)), "Optional · Max 2");
  // The hidden extra is not offered; with a multiple-choice group no default is taken.
  EXPECT_EQ(sel->OptionRow(1, 3), nullptr);
  EXPECT_FALSE(sel->OptionRow(0, 0)->Checked());
  // A product tap while choosing is ignored.
  s->HandleProductCardClick(s->ProductCards()[1]);
  EXPECT_EQ(CartText().size(), 2u);
  // No size is chosen yet, and that group is required: Confirm names the group in a message and
  // leaves the selector open.
  Tap(sel->ConfirmButton());
  EXPECT_EQ(MessagesShown(*boxes_).back(), "Please select option for Size.");
  EXPECT_EQ(s->SubMode(), 1);
  Tap(sel->OptionRow(0, 1));
  Tap(sel->OptionRow(1, 0));
  Tap(sel->OptionRow(1, 1));
  // Two extras are chosen and the group allows two, so the third row is locked instead of
  // replacing one of them.
  EXPECT_FALSE(sel->OptionRow(1, 2)->isEnabled());
  // Grande 500, Extra Shot 500 and Vanilla Syrup 300 make 1,300; the menu's own 4500 is not part
  // of this sum.
  EXPECT_EQ(Text(sel->SummaryValue()), "3 selected / +1,300 KRW");
  SaveScreenshot(s, "sales-option-selector-1024x768-classic-en");
  Tap(sel->ConfirmButton());
  EXPECT_EQ(s->SubMode(), 0);
  EXPECT_TRUE(sel->isHidden());
  EXPECT_FALSE(s->sbProductGrid->isHidden());
  EXPECT_TRUE(s->btnPayment->isEnabled());

  // An open price: the typed amount is the unit price.
  AnswerNumberDialog("7,500");
  Tap(Card("Barista Special"));
  // A scanned barcode adds a menu of another category.
  EXPECT_TRUE(s->HandleProductBarcode(" CAKE-01\r\n"));
  EXPECT_EQ(s->SelectedCategoryId(), "c-coffee");
  // A second tap merges into the first line.
  Tap(Card("Americano"));

  // Lines keep the order in which they were added, so the last Americano tap raises the first line
  // to 2 instead of adding a sixth. Option prices stay out of the unit price: the latte still
  // reads 4500.
  EXPECT_EQ(CartText(), (TShown{"Americano x2 @4000", "Hazelnut Latte x1 @5500",
                                "Cafe Latte x1 @4500 [Grande, Extra Shot, Vanilla Syrup]", "Barista Special x1 @7500",
                                "Cheesecake x1 @6500"}));
  const std::string americano = s->SalesFlow().Cart->Lines[0]->LineId;
  // Merging moves the selection back to the line that grew, in the screen and in the renderer
  // alike.
  EXPECT_EQ(s->SelectedLineId(), americano);
  EXPECT_EQ(s->CartRenderer()->SelectedLineId(), americano);
  ASSERT_EQ(s->CartRenderer()->Rows().size(), 5u);

  TCartTotals totals;
  s->SalesFlow().GetCartTotals(totals);
  // The 1300 is the latte's three options, added on top of its 4500; the whole sale comes to
  // 33,300.
  EXPECT_EQ(totals.Total, 8000 + 5500 + 4500 + 1300 + 7500 + 6500);
  EXPECT_GT(totals.Tax, 0);
  EXPECT_EQ(Text(s->lblTotalValue), FormatMoney(totals.Total));
  EXPECT_EQ(Text(s->lblSubtotalValue), FormatMoney(totals.Subtotal));
  EXPECT_EQ(Text(s->lblTaxValue), FormatMoney(totals.Tax));
  EXPECT_EQ(Text(s->lblSupplyValue), FormatMoney(totals.Net));
  EXPECT_FALSE(s->lblTaxValue->isHidden());
  // The caption counts quantities, not lines: 2 + 1 + 1 + 1 + 1 = 6 items on five lines.
  EXPECT_EQ(Text(s->lblSubtotalLabel), "Order Amount (6 items)");
  EXPECT_EQ(Text(s->lblTotalLabel), "Amount Due");
  EXPECT_EQ(Text(s->lblDiscountValue), "0");
  EXPECT_EQ(s->pnlOrderSummary->height(), 196);
  // The latte's row lists its options with their prices.
  TCartRowPanel* latte = s->CartRenderer()->Rows()[2];
  ASSERT_EQ(latte->ExtraCount, 3);
  EXPECT_EQ(Text(latte->ExtraLabels[0]), "  + Grande (500)");
  EXPECT_EQ(Text(latte->ExtraLabels[2]), "  + Vanilla Syrup (300)");
  SaveScreenshot(s, "sales-ring-up-1024x768-classic-en");
  // The one message is the missing size. The amount typed for the open price went through a dialog
  // of its own, which is not recorded here.
  EXPECT_EQ(boxes_->Shown.size(), 1u);
}

TEST_F(SalesMainTest, RefusedAdditionsLeaveTheCartAsItWas) {
  SetAppLang(TAppLang::English);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Tab("Dessert"));
  Tap(Card("Egg Tart"));
  EXPECT_TRUE(CartText().empty());
  // The whole list is compared, so the sold-out refusal is the one message so far.
  EXPECT_EQ(MessagesShown(*boxes_), (TShown{"This item is sold out."}));

  // Barcode sale off: nothing at all; on, an unknown code says so.
  EXPECT_FALSE(s->HandleProductBarcode("CAKE-01"));
  EXPECT_EQ(boxes_->Shown.size(), 1u);
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  EXPECT_FALSE(s->HandleProductBarcode("NOPE-1"));
  // A blank scan is refused silently: the count of two below is made up of the sold-out message
  // and the unknown code.
  EXPECT_FALSE(s->HandleProductBarcode("   "));
  EXPECT_EQ(MessagesShown(*boxes_).back(), "This barcode is not registered.");
  EXPECT_EQ(boxes_->Shown.size(), 2u);

  // An open price cancelled, or not above 0.
  Tap(Tab("Coffee"));
  // Closing the amount dialog with Cancel abandons the addition before anything reaches the cart.
  WhenModalShows<TfrmTouchInputDialog>([](TfrmTouchInputDialog* d) { Tap(d->CancelButton()); });
  Tap(Card("Barista Special"));
  // Zero is confirmed with OK, so it is the amount check and not the dialog's cancel that turns it
  // down.
  AnswerNumberDialog("0");
  Tap(Card("Barista Special"));
  EXPECT_EQ(MessagesShown(*boxes_).back(), "Enter an amount greater than 0.");
  EXPECT_TRUE(CartText().empty());

  // Cancelling the selector adds nothing and unlocks the screen.
  Tap(Card("Cafe Latte"));
  ASSERT_EQ(s->SubMode(), 1);
  // Barcode sale is on by now and the code is known, so the open selector alone is the reason for
  // this refusal.
  EXPECT_FALSE(s->HandleProductBarcode("CAKE-01"));
  EXPECT_EQ(MessagesShown(*boxes_).back(),
            "Finish option selection before payment. Press Confirm to add, or Cancel.");
  Tap(s->OptionSelector()->CancelButton());
  EXPECT_EQ(s->SubMode(), 0);
  // The waiting menu has to be forgotten too, or it would outlive the selector it was waiting for.
  EXPECT_FALSE(s->PendingAdd());
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(s->btnPayment->isEnabled());
  EXPECT_TRUE(s->IsIdle());
}

TEST_F(SalesMainTest, AnOpenPriceMenuWithOptionsKeepsTheTypedPrice) {
  AddGroup("g-temp", "Temperature", false, 1, 1);
  // The default option costs nothing and Iced costs 300, so the total at the end tells which of
  // the two was taken.
  AddItem("i-hot", "g-temp", "Hot", 0, 1, "is_default = 1");
  AddItem("i-iced", "g-temp", "Iced", 300, 2);
  AddLink("l-3", "m-special", "g-temp", 1);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  // The price is asked first and the options second; between the two steps the typed amount waits
  // as the pending price.
  AnswerNumberDialog("9000");
  Tap(Card("Barista Special"));
  ASSERT_EQ(s->SubMode(), 1);
  EXPECT_EQ(s->PendingPrice(), 9000);
  // One single-choice group with one default: it is chosen already.
  EXPECT_TRUE(s->OptionSelector()->OptionRow(0, 0)->Checked());
  // In a single-choice group a tap on another row replaces the choice, so Hot drops out of the
  // line.
  Tap(s->OptionSelector()->OptionRow(0, 1));
  Tap(s->OptionSelector()->ConfirmButton());
  EXPECT_EQ(CartText(), (TShown{"Barista Special x1 @9000 [Iced]"}));
  TCartTotals totals;
  s->SalesFlow().GetCartTotals(totals);
  // 9000 typed plus 300 for Iced.
  EXPECT_EQ(totals.Total, 9300);
}

TEST_F(SalesMainTest, TheOptionsOfACartLineAreEditedInTheSelector) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Cafe Latte"));
  Tap(s->OptionSelector()->OptionRow(0, 0));
  Tap(s->OptionSelector()->OptionRow(1, 2));
  Tap(s->OptionSelector()->ConfirmButton());
  ASSERT_EQ(CartText(), (TShown{"Cafe Latte x1 @4500 [Tall, Oat Milk]"}));
  // The selected latte row offers its options button; the americano's does not.
  TCartItemListRenderer* r = s->CartRenderer();
  // The new line is selected as soon as it is added, and this button works on the selected line.
  EXPECT_FALSE(r->OptionsButton()->isHidden());
  Tap(r->OptionsButton());
  TfraMenuOptionSelector* sel = s->OptionSelector();
  ASSERT_EQ(s->SubMode(), 1);
  // The selector opens with the line's present choices checked, not with the group's defaults, so
  // confirming keeps what was not touched.
  EXPECT_TRUE(sel->OptionRow(0, 0)->Checked());
  EXPECT_TRUE(sel->OptionRow(1, 2)->Checked());
  Tap(sel->OptionRow(0, 2));
  // A second tap on a chosen option of the optional group takes it away.
  Tap(sel->OptionRow(1, 2));
  Tap(sel->ConfirmButton());
  // The same line is changed: still one line with a quantity of 1, not a second latte beside the
  // old one.
  EXPECT_EQ(CartText(), (TShown{"Cafe Latte x1 @4500 [Venti]"}));
  EXPECT_EQ(s->SubMode(), 0);
  Tap(Card("Americano"));
  EXPECT_TRUE(r->OptionsButton()->isHidden());
  // Its slot stays empty: the other buttons keep their places.
  EXPECT_EQ(r->MinusButton()->x(), r->RowWidth() - 198 + 38);
}

TEST_F(SalesMainTest, WhileOptionsAreChosenTheSaleIsLocked) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  TCartItemListRenderer* r = s->CartRenderer();
  // The baseline for the lock: the button works before the selector opens, so finding it disabled
  // later is the selector's doing.
  EXPECT_TRUE(r->PlusButton()->isEnabled());
  Tap(Card("Cafe Latte"));
  ASSERT_EQ(s->SubMode(), 1);
  EXPECT_TRUE(s->IsInteractionLocked());
  for (QWidget* w : std::initializer_list<QWidget*>{s->btnPayment, s->btnDiscount, s->btnMember, s->btnCoupon,
                                                    s->btnCancel, r->PlusButton(), r->MinusButton(),
                                                    r->RemoveButton(), r->DiscountButton()})
    EXPECT_FALSE(w->isEnabled()) << FromQ(w->objectName());
  EXPECT_TRUE(s->pnlCategoryFilter->isHidden());
  // The pager and the tabs do nothing meanwhile.
  const std::string category = s->SelectedCategoryId();
  // Called as handlers because the tab row is hidden while options are chosen; the lock has to
  // hold in the code as well as in the widgets.
  s->NextProductPageClick();
  s->CategoryTabClick(s->CategoryTabs()[1]);
  EXPECT_EQ(s->ProductPage(), 0);
  EXPECT_EQ(s->SelectedCategoryId(), category);
  EXPECT_FALSE(s->IsIdle());
  Tap(s->OptionSelector()->CancelButton());
  EXPECT_TRUE(s->btnCoupon->isEnabled());
  // Unlocking reaches the cart row's buttons as well as the bottom ones: the Americano is still
  // there to be changed.
  EXPECT_TRUE(r->PlusButton()->isEnabled());
  // A new sale empties the cart and the selection.
  s->StartNewSale();
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(s->SelectedLineId().empty());
  EXPECT_TRUE(s->IsIdle());
  EXPECT_TRUE(s->IsCartIdle());
  EXPECT_EQ(Text(s->lblTotalValue), "0");
}

TEST_F(SalesMainTest, ASubTerminalRefusesScansAndHidesPay) {
  SetAppLang(TAppLang::English);
  // The role goes straight into the table, past the services, so both are reset afterwards and the
  // screen is then opened as a sub terminal.
  Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
       "('multi_pos_role', 'sub', 'string', 'x')");
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
  // Barcode sale is switched on so that the refusal below can only come from the role.
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  EXPECT_FALSE(s->HandleProductBarcode("CAKE-01"));
  EXPECT_EQ(MessagesShown(*boxes_), (TShown{"Product barcode scan is available on the main POS only."}));
  EXPECT_TRUE(s->btnPayment->isHidden());
  EXPECT_TRUE(s->btnMore->isHidden());
  // The role does not lock the whole bottom row: Coupon is disabled while Discount can still be
  // used.
  EXPECT_FALSE(s->btnCoupon->isEnabled());
  EXPECT_TRUE(s->btnDiscount->isEnabled());
}

TEST_F(SalesMainTest, TheCustomerDisplayIsLeftOutWithoutASecondMonitor) {
  TCartTotals totals;
  totals.Subtotal = 11000;
  totals.Tax = 1000;
  totals.Total = 11000;
  // One tax line is enough to show whether the lines are emptied or passed through.
  totals.TaxLines.resize(1);
  // Without a receipt the display shows the sale less its tax: 11000 - 1000 = 10000, with the tax
  // and its lines gone.
  const TCartTotals noReceipt = TfrmSalesMain::CustomerDisplayTotals(totals, false);
  EXPECT_EQ(noReceipt.Total, 10000);
  EXPECT_EQ(noReceipt.Tax, 0);
  EXPECT_TRUE(noReceipt.TaxLines.empty());
  const TCartTotals withReceipt = TfrmSalesMain::CustomerDisplayTotals(totals, true);
  EXPECT_EQ(withReceipt.Total, 11000);
  EXPECT_EQ(withReceipt.TaxLines.size(), 1u);

  // Monitor setting 0: a sale never makes a display, and the screen's own
  // totals keep their tax without a receipt.
  EXPECT_EQ(TStoreContextService::GetCustomerDisplayMonitor(), 0);
  EXPECT_FALSE(TCustomerDisplayService::IsDisplayMonitorUsable(0));
  TfrmSalesMain* s = OpenScreen(1024, 768);
  // The same no-receipt state that lowers the display's totals above must not touch the cashier's:
  // 4,000 stays, with its tax row.
  s->SalesFlow().SetIssueReceipt(false);
  Tap(Card("Americano"));
  EXPECT_FALSE(TCustomerDisplayService::IsDisplayShown());
  EXPECT_EQ(Text(s->lblTotalValue), "4,000");
  EXPECT_FALSE(s->lblTaxValue->isHidden());
}

TEST_F(SalesMainTest, TheCustomerDisplayFollowsTheCartOnASecondMonitor) {
  TFakeScreens screens;
  // Releases the display on every way out, a fatal assertion included. It is declared after the
  // fake screens and so is destroyed before them, which takes the display away while its monitor
  // still exists.
  struct TRelease {
    ~TRelease() { TCustomerDisplayService::ReleaseDisplay(); }
  } release;
  screens.Add(0, 0, 1024, 768, 0, true);
  screens.Add(1024, 0, 1920, 1080, 0, false);
  // Monitor numbers count from one, with 0 for no display, so 2 is the screen that starts at x =
  // 1024.
  TStoreContextService::SetCustomerDisplayMonitor(2);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  s->SalesFlow().SetIssueReceipt(false);
  Tap(Card("Americano"));
  Tap(Card("Americano"));
  ASSERT_TRUE(TCustomerDisplayService::IsDisplayShown());
  TfrmCustomerDisplay* d = TCustomerDisplayService::Display();
  // The display fills the second monitor, placed by that monitor's offset and size.
  EXPECT_EQ(d->geometry(), QRect(1024, 0, 1920, 1080));
  // Two taps merge in the cart, and the display shows the merged line with a quantity of 2 rather
  // than two rows.
  ASSERT_EQ(d->Rows().size(), 1u);
  EXPECT_EQ(d->Rows()[0].Name, "Americano");
  EXPECT_EQ(d->Rows()[0].Quantity, 2);
  EXPECT_EQ(d->OrderLabel(), "주문");
  EXPECT_EQ(d->HighlightedLineId(), d->Rows()[0].LineId);
  // The setting is read again at the next cart change: after one more tap the display is gone, not
  // just hidden.
  TStoreContextService::SetCustomerDisplayMonitor(0);
  Tap(Card("Americano"));
  EXPECT_EQ(TCustomerDisplayService::Display(), nullptr);
}

TEST_F(SalesMainTest, TheLanguageSwitchRewritesTheCaptions) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  EXPECT_EQ(Text(s->lblHeaderProduct), "상품명");
  EXPECT_EQ(FromQ(s->btnCancel->Caption()), "입력 취소");
  EXPECT_EQ(FromQ(s->btnCategoryAll->Caption()), "전체");
  EXPECT_EQ(Text(s->lblSubtotalLabel), "주문 금액 (총 1개)");
  SetAppLang(TAppLang::English);
  // The language alone does not rewrite widgets that already exist; this call does, with the cart
  // left in place.
  s->RefreshLanguage();
  // The texts are read while this table is built, so it has to come after the refresh.
  const std::pair<std::string, std::string> captions[] = {
      {Text(s->lblHeaderProduct), "Item"},          {Text(s->lblHeaderQuantity), "Qty"},
      {Text(s->lblHeaderPrice), "Amount"},          {Text(s->lblDiscountLabel), "Discount"},
      {FromQ(s->btnPayment->Caption()), "Pay"},     {FromQ(s->btnCancel->Caption()), "Discard input"},
      {FromQ(s->btnDiscount->Caption()), "Discount"}, {FromQ(s->btnMember->Caption()), "Member"},
      {FromQ(s->btnCoupon->Caption()), "Coupon"},   {FromQ(s->btnCategoryAll->Caption()), "All"},
      {Text(s->lblSubtotalLabel), "Order Amount (1 items)"}, {Text(s->lblTotalLabel), "Amount Due"},
      {FromQ(s->CartRenderer()->TakeoutButton()->toolTip()), "Takeout"},
  };
  for (const auto& [shown, expected] : captions) EXPECT_EQ(shown, expected);
  EXPECT_TRUE(s->btnHold->isHidden());
}

// The selector is built with the screen, so its footer must follow a later
// switch, both when it opens afterwards and while it is open.
TEST_F(SalesMainTest, TheOptionSelectorsFooterFollowsTheLanguageSwitch) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TfraMenuOptionSelector* sel = s->OptionSelector();
  ASSERT_NE(sel, nullptr);
  // Reads the labels anew at each call, so one helper serves both before and after a switch.
  const auto footer = [sel] {
    return TShown{Text(sel->SummaryLabel()), FromQ(sel->CancelButton()->Caption()),
                  FromQ(sel->ConfirmButton()->Caption())};
  };
  SetAppLang(TAppLang::English);
  s->RefreshLanguage();
  // First case: the switch happened while the selector was closed, and the footer has to be right
  // when it opens.
  Tap(Card("Cafe Latte"));
  ASSERT_FALSE(sel->isHidden());
  EXPECT_EQ(footer(), (TShown{"Selection Summary", "Cancel", "Confirm"}));
  EXPECT_EQ(Text(sel->HeaderLabel()), "Cafe Latte Option Selection");
  SaveScreenshot(s, "sales-option-selector-after-switch-en");
  SetAppLang(TAppLang::Korean);
  // Second case: the selector is open during the switch. Its header is rewritten too and keeps the
  // name of the menu being chosen.
  s->RefreshLanguage();
  EXPECT_EQ(footer(), (TShown{"선택 요약", "취소", "확인"}));
  EXPECT_EQ(Text(sel->HeaderLabel()), "Cafe Latte 옵션 선택");
  Tap(sel->CancelButton());
  EXPECT_TRUE(sel->isHidden());
}

TEST_F(SalesMainTest, AmpersandsInNamesShowAsTyped) {
  AddCategory("c-amp", "Tea & Co", 4);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Tab("Tea"));
  Tap(Card("Chai & Milk"));
  EXPECT_EQ(Text(s->CartRenderer()->Rows()[0]->NameLabel), "Chai & Milk");
  // Qt guesses the format of a label's text unless told otherwise; plain text keeps a typed name
  // from being read as markup.
  EXPECT_EQ(s->CartRenderer()->Rows()[0]->NameLabel->textFormat(), Qt::PlainText);
  ASSERT_EQ(s->CategoryTabs().size(), 4u);
  // Qt buttons commonly take "&" as the mark of a shortcut letter, so the caption must still hold
  // it. The All tab is a separate button, which makes the added category the fourth entry.
  EXPECT_EQ(FromQ(s->CategoryTabs()[3]->Caption()), "Tea & Co");
}

// Every visible child lies inside its parent, and the buttons of one row do not overlap.
void ExpectInside(QWidget* parent, const std::string& where) {
  for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (c->isHidden() || c->width() == 0 || c->height() == 0) continue;
    EXPECT_TRUE(parent->rect().contains(c->geometry())) << where << ": " << FromQ(c->objectName()) << " "
                                                          << c->geometry().x() << "," << c->geometry().y() << " "
                                                          << c->width() << "x" << c->height();
  }
}

// Compares each pair once. The widgets must share a parent, since their geometries are compared as
// they are. Buttons that merely touch pass, and hidden or zero-width ones are skipped.
void ExpectNoOverlap(const std::vector<QWidget*>& row, const std::string& where) {
  for (size_t i = 0; i < row.size(); ++i)
    for (size_t j = i + 1; j < row.size(); ++j)
      if (!row[i]->isHidden() && !row[j]->isHidden() && row[i]->width() > 0 && row[j]->width() > 0) {
        EXPECT_FALSE(row[i]->geometry().intersects(row[j]->geometry()))
            << where << ": " << FromQ(row[i]->objectName()) << " / " << FromQ(row[j]->objectName());
      }
}

// Name becomes part of the trace and of the screenshot's file name; Root is the background colour
// expected behind the panels in that look.
struct TLook {
  TAppUiTheme Theme;
  const char* Name;
  TColor Root;
};

// Twelve runs, three looks by two languages by two sizes, ring up the same small sale and check
// the layout. The checks compare panels with each other instead of with fixed pixels, so they hold
// for both window sizes.
TEST_F(SalesMainTest, EveryLookLanguageAndSizeLaysTheScreenOutInsideItsPanels) {
  const TLook looks[] = {{TAppUiTheme::Classic, "classic", 0xE8EEF5},
                         {TAppUiTheme::Scoreboard, "scoreboard", 0x2A2F9A},
                         {TAppUiTheme::Storybook, "storybook", 0xF7F4EB}};
  const std::pair<TAppLang, const char*> languages[] = {{TAppLang::Korean, "ko"}, {TAppLang::English, "en"}};
  const QSize sizes[] = {{1024, 768}, {1920, 1080}};
  for (const TLook& look : looks)
    for (const auto& [lang, langName] : languages)
      for (const QSize& size : sizes) {
        const std::string name = std::string("sales-") + std::to_string(size.width()) + "x" +
                                 std::to_string(size.height()) + "-" + look.Name + "-" + langName;
        SCOPED_TRACE(name);
        // Look and language are set before the screen is opened, so this covers building it in
        // them; switching later has its own tests.
        SetUiTheme(look.Theme, false);
        SetAppLang(lang);
        TfrmSalesMain* s = OpenScreen(size.width(), size.height());
        EXPECT_EQ(s->pnlRoot->Color(), look.Root);
        Tap(Tab("Coffee"));
        Tap(Card("Americano"));
        Tap(Card("Americano"));
        Tap(Card("Cafe Latte"));
        Tap(s->OptionSelector()->OptionRow(0, 1));
        Tap(s->OptionSelector()->OptionRow(1, 0));
        Tap(s->OptionSelector()->ConfirmButton());
        Tap(Card("Espresso"));
        // Four additions make three lines, because the two Americanos merge.
        ASSERT_EQ(CartText().size(), 3u);
        TCartTotals totals;
        s->SalesFlow().GetCartTotals(totals);
        EXPECT_EQ(FromQ(s->lblTotalValue->text()), FormatMoney(totals.Total));

        for (QWidget* panel : std::initializer_list<QWidget*>{
                 s->pnlRoot, s->pnlOrderList, s->pnlOrderListHost, s->pnlProductGrid, s->pnlProductGridHost,
                 s->pnlPaymentButtons, s->pnlBottomActions, s->pnlCategoryFilter, s->sbProductGrid})
          ExpectInside(panel, FromQ(panel->objectName()));
        ExpectInside(s->pnlOrderSummary, "pnlOrderSummary");
        ExpectNoOverlap({s->btnDiscount, s->btnMember, s->btnCoupon, s->btnCancel}, "bottom actions");
        ExpectNoOverlap({s->btnPayment, s->btnOrderComplete, s->btnMore}, "payment row");
        const std::vector<TAppCategoryButton*> shownTabs = s->VisibleCategoryTabs();
        // A vector of tab buttons does not convert to a vector of widgets, so the pointers are
        // copied across.
        const std::vector<QWidget*> tabs(shownTabs.begin(), shownTabs.end());
        ExpectNoOverlap(tabs, "tabs");
        // The columns do not overlap and the summary sits above the payment row.
        EXPECT_LE(s->pnlOrderList->geometry().right(), s->pnlProductGrid->geometry().left());
        // bottom() is the last pixel row inside a QRect, so panels that touch without a gap still
        // pass.
        EXPECT_LE(s->pnlOrderSummary->geometry().bottom(), s->pnlPaymentButtons->geometry().top());
        EXPECT_LE(s->sbOrderItems->geometry().bottom(), s->pnlOrderSummary->geometry().top());
        // The total sits inside the styled looks' card.
        if (look.Theme != TAppUiTheme::Classic) {
          // The styled looks draw a card around the summary and need no divider line; Classic has
          // the line instead.
          const QRect card = s->SummaryCardRect();
          EXPECT_FALSE(card.isEmpty());
          EXPECT_TRUE(card.contains(s->lblTotalValue->geometry().center()));
          EXPECT_TRUE(s->pnlTotalDivider->isHidden());
        } else {
          EXPECT_FALSE(s->pnlTotalDivider->isHidden());
        }
        // The cart rows take the look's colours.
        TCartRowPanel* selected = s->CartRenderer()->RowOfLine(s->SelectedLineId());
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->Color(), s->CartRenderer()->Colors().Selected);
        SaveScreenshot(s, name);
        // Closed here so that the next combination starts from a newly built screen and an empty
        // cart.
        CloseScreen();
      }
}

TEST_F(SalesMainTest, ACounterEntryStartsAFreshSale) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  // A copy, because entering again gives the sale another id and the old one is needed for the
  // comparison.
  const std::string order = s->SalesFlow().OrderId;
  TSalesEntryContext counter;
  // The initialised context is left as it is: its defaults already mean a counter sale.
  InitSalesEntryContext(counter);
  s->OpenWithContext(counter);
  EXPECT_TRUE(CartText().empty());
  EXPECT_NE(s->SalesFlow().OrderId, order);
  EXPECT_EQ(s->SalesFlow().TerminalId, "local-default-terminal");
  EXPECT_TRUE(s->IsIdle());
  EXPECT_FALSE(s->TableEntryActive());
  // A table entry starts its own sale on that table.
  Tap(Card("Americano"));
  TSalesEntryContext table;
  InitSalesEntryContext(table);
  // Kind and TableId together make it a table entry, and the Americano rung up at the counter must
  // not follow it there.
  table.Kind = kSalesEntryTable;
  table.TableId = "t-1";
  s->OpenWithContext(table);
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(s->TableEntryActive());
  // Entering a table also takes its edit lock, which the screen is expected to hold from then on.
  EXPECT_TRUE(s->EditLockHeld());
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

TEST_F(SalesMainTest, TheWheelScrollsTheCartSixtyPixelsANotch) {
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    TfrmSalesMain* s = OpenScreen(1024, 768);
    Tap(Tab("Coffee"));
    // Every plain menu of the page: the latte asks options and the special a price.
    for (TAppProductCard* card : s->VisibleProductCards())
      if (card->MenuId() != "m-latte" && card->MenuId() != "m-special") Tap(card);
    // There must be clearly more than one 60-pixel step to scroll, or the offset would stop at the
    // end and the step could not be measured.
    ASSERT_GT(s->CartRenderer()->ContentHeight(), s->sbOrderItems->height() + 120);
    // A large negative distance stops at the top, which gives a known offset of 0 wherever the
    // taps left the list.
    s->CartRenderer()->ScrollBy(-100000);
    const QPointF at(10, 10);
    // One notch is 120 in Qt's angle units, and a negative value means towards the user: the list
    // moves down by 60.
    QWheelEvent down(at, s->sbOrderItems->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(s->sbOrderItems, &down);
    EXPECT_EQ(s->CartRenderer()->ScrollOffset(), 60);
    // Two notches up would be 120 pixels from an offset of 60, so this also checks that scrolling
    // stops at 0.
    QWheelEvent up(at, s->sbOrderItems->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(s->sbOrderItems, &up);
    EXPECT_EQ(s->CartRenderer()->ScrollOffset(), 0);
    CloseScreen();
  }
}

TEST_F(SalesMainTest, TakingItemsOutAsksTheAdminPasswordOnlyWhenGuarded) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TAdminPasswordService::SetCartRemovalGuarded(true);
  // An empty cart loses nothing.
  EXPECT_TRUE(s->AuthorizeCartRemoval());
  Tap(Card("Americano"));
  int prompts = 0;
  // The handler counts the prompts and cancels, which must read as a refusal. It is installed
  // after the empty-cart call, where no prompt is expected.
  WhenModalShows<TfrmAdminPasswordPrompt>([&](TfrmAdminPasswordPrompt* p) {
    ++prompts;
    Tap(p->CancelButton());
  });
  EXPECT_FALSE(s->AuthorizeCartRemoval());
  EXPECT_EQ(prompts, 1);
  TAdminPasswordService::SetCartRemovalGuarded(false);
  EXPECT_TRUE(s->AuthorizeCartRemoval());
  // The count is still 1, so the second permission came without asking and not from a prompt that
  // was answered.
  EXPECT_EQ(prompts, 1);
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

// Prices past 32 bits (large won or dong amounts) reach the card and the cart whole.
TEST_F(SalesMainTest, APriceBeyondThirtyTwoBitsStaysWhole) {
  // More than 2^32 = 4,294,967,296. Cut to 32 bits anywhere on the way it would come out as
  // 705,032,704, so the card, the cart line and the total are checked one by one.
  constexpr int64_t kPrice = 5'000'000'000;
  ClearCatalog();
  AddMenu("m-big", "", "Gold Set", kPrice, 1);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TAppProductCard* card = Card("Gold Set");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->Price(), kPrice);
  EXPECT_EQ(FromQ(card->PriceText()), FormatMoney(kPrice));
  Tap(card);
  ASSERT_EQ(s->SalesFlow().Cart->Lines.size(), 1u);
  EXPECT_EQ(s->SalesFlow().Cart->Lines[0]->UnitPrice, kPrice);
  EXPECT_EQ(FromQ(s->lblTotalValue->text()), "5,000,000,000");
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

// A menu of the largest price with an option of the largest price: every
// place of the screen that draws money (the tile, the option row, the cart
// line, the selected line, the order total and what is to be paid, and the
// customer display) draws it made smaller, then ended with "…", never cut
// at its start.
TEST_F(SalesMainTest, TheLargestMenuAndOptionAreDrawnWithTheirFirstDigitsEverywhere) {
  TFakeScreens screens;
  // As in the second-monitor test, the display has to go before the fake screens do, also when an
  // assertion ends the test early.
  struct TRelease {
    ~TRelease() { TCustomerDisplayService::ReleaseDisplay(); }
  } release;
  screens.Add(0, 0, 1024, 768, 0, true);
  screens.Add(1024, 0, 1280, 800, 0, false);
  TStoreContextService::SetCustomerDisplayMonitor(2);
  ClearCatalog();
  // Half the largest line each, so that the line reaches the order rule's
  // largest amount and no more.
  constexpr int64_t kHalf = kMaxAmountMinor / 2;
  AddMenu("m-gold", "", "Gold Set", kHalf, 1);
  AddGroup("g-bar", "Bar", false, 1, 1);
  AddItem("i-bar", "g-bar", "Bar of gold", kHalf, 1);
  AddLink("l-bar", "m-gold", "g-bar", 1);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TAppProductCard* card = Card("Gold Set");
  ASSERT_NE(card, nullptr);
  {
    // This device records the texts painted and their places instead of pixels, so the check can
    // read what was drawn inside the price box.
    TRecordingPaintDevice device(card->size());
    card->render(&device);
    EXPECT_TRUE(KeepsAmountStart(device, card->PriceBox(), FormatMoney(kHalf))) << "the tile";
  }
  Tap(card);
  ASSERT_EQ(s->SubMode(), 1);
  TAppOptionItem* option = s->OptionSelector()->OptionRow(0, 0);
  ASSERT_NE(option, nullptr);
  {
    TRecordingPaintDevice device(option->size());
    option->render(&device);
    EXPECT_TRUE(KeepsAmountStart(device, option->PriceRect(), FromQ(option->PriceText()))) << "the option row";
  }
  Tap(option);
  // The sum has to be looked at before Confirm, which closes the selector.
  EXPECT_TRUE(LabelKeepsAmountStart(s->OptionSelector()->findChild<QLabel*>("lblOptionSummaryValue")))
      << "the options' sum";
  Tap(s->OptionSelector()->ConfirmButton());
  ASSERT_EQ(s->SalesFlow().Cart->Lines.size(), 1u);
  TCartTotals totals;
  s->SalesFlow().GetCartTotals(totals);
  // Two halves give exactly the maximum; the checks that follow rest on this, so a different total
  // ends the test here.
  ASSERT_EQ(totals.Total, kMaxAmountMinor);
  Pump();

  ASSERT_EQ(s->CartRenderer()->Rows().size(), 1u);
  TCartRowPanel* row = s->CartRenderer()->Rows()[0];
  // The row's amount is the menu's price without the option, hence one half, while the subtotal
  // and total below carry both.
  EXPECT_EQ(Text(row->AmountLabel), FormatMoney(kHalf)) << "the line's own price, whole in its text";
  EXPECT_TRUE(LabelKeepsAmountStart(row->AmountLabel)) << "the cart line";
  EXPECT_EQ(Text(s->lblSubtotalValue), FormatMoney(kMaxAmountMinor));
  EXPECT_EQ(Text(s->lblTotalValue), FormatMoney(kMaxAmountMinor));
  for (QLabel* amount : {s->lblSubtotalValue, s->lblTotalValue, s->lblSelectedLineAmount})
    EXPECT_TRUE(LabelKeepsAmountStart(amount)) << FromQ(amount->objectName());
  SaveScreenshot(s, "sales-main-largest-amounts");

  ASSERT_TRUE(TCustomerDisplayService::IsDisplayShown());
  TfrmCustomerDisplay* d = TCustomerDisplayService::Display();
  Pump();
  TRecordingPaintDevice device(d->size());
  // The whole window is painted onto the recording device, so the loop below sees every text of
  // the display and has to pick out the amounts.
  d->render(&device);
  // The line's price and amount and the total are all of 10^15: each shows
  // with its first digits, inside the screen, whole or ended with "…".
  const std::vector<std::string> amounts = {FormatMoney(kMaxAmountMinor), FormatMoneyWithSuffix(kMaxAmountMinor)};
  int shown = 0;
  for (const TPaintedText& t : device.Texts) {
    const std::string text = FromQ(t.Text);
    // Both accepted amounts begin with "1,000". Names, captions and other figures are passed over
    // here, which is why the count after the loop is needed.
    if (text.rfind("1,000", 0) != 0) continue;
    ++shown;
    EXPECT_GE(t.At.x(), 0) << text;
    // One pixel of tolerance is given at the right edge.
    EXPECT_LE(t.At.x() + t.Width, d->width() + 1) << text;
    // The ellipsis is one character but three bytes in UTF-8, hence the 3 in the length check and
    // in both cuts.
    const bool shortened = text.size() > 3 && text.compare(text.size() - 3, 3, "\u2026") == 0;
    const std::string kept = shortened ? text.substr(0, text.size() - 3) : text;
    bool matches = false;
    // A shortened text has to be the beginning of an accepted amount, and an unshortened one has
    // to equal it. "1,000,000…" passes, while the same digits without the ellipsis fail, since
    // they would read as a smaller amount.
    for (const std::string& a : amounts) matches |= shortened ? a.rfind(kept, 0) == 0 : a == text;
    EXPECT_TRUE(matches) << text;
  }
  // Without this minimum the loop would pass even if nothing at all had been drawn.
  EXPECT_GE(shown, 3) << "the display's price, amount and total keep their first digits";
  TStoreContextService::SetCustomerDisplayMonitor(0);
}

}  // namespace
}  // namespace varnel::test

