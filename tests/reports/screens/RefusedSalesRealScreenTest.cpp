// The card of the sales the back office refused, on a real X server without
// a window manager, over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/StoreContextService.h"
#include "reports/screens/untRefusedSales.h"
#include "support/RealScreenMainWindow.h"

namespace varnel {
namespace {

using RefusedSalesRealScreenTest = test::RealScreenDialogTest;

TEST_F(RefusedSalesRealScreenTest, TheCardListsEachRefusedSaleWithWhy) {
  const std::string store = TStoreContextService::GetStoreId();
  // The minute of each refusal comes from the id's third character: "r-1" is refused at 10:01 and
  // "r-2" at 10:02. The chain of + starts from a std::string, so id[2] is appended as a character
  // and not added as a number.
  for (const auto& [id, status, message] : {std::tuple<const char*, int, const char*>{"r-1", 409, "cartCode already stored"},
                                            {"r-2", 400, "payments do not add up"}})
    ExecSql("INSERT INTO orders (order_id, store_profile_id, display_order_no, order_status, payment_status, "
                  "total_amount, placed_at, sync_status, sync_error_status, sync_error_message, sync_error_at) VALUES "
                  "('" + std::string(id) + "', '" + store + "', 'A-" + id + "', 'COMPLETED', 'paid', 12000, "
                  "'2025-06-02T09:15:00', 'sync_error', " + std::to_string(status) + ", '" + message + "', '" +
                  "2025-06-02T10:0" + id[2] + ":00')");
  test::TDialogCapture c;
  std::string list;
  // Both callbacks are handed over before ShowList is called, because the checks right after that
  // call already read what they gathered. The first one measures the open card, the second taps
  // Close.
  test::WhenDialogCaptured<TfrmRefusedSales>(
      "real-refused-sales", c,
      [&](TfrmRefusedSales* d, test::TDialogCapture& c) {
        // The rows are copied into a string while the card is open, so the order and wording can
        // be checked once it has closed.
        for (int i = 0; i < d->List()->count(); ++i) list += d->List()->item(i)->text().toStdString() + "\n";
        c.Fill(d, QPoint(d->width() / 2, 6), ToQColor(TAppCardDialog::BackgroundColor()), "the card's body");
        c.ButtonFill(d->CloseButton(), d->CloseButton()->Color(), "the Close button");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->HintLabel(), "the hint");
        c.Text(d->List()->viewport(), "the refused sales");
      },
      [](TfrmRefusedSales* d) { test::Tap(d->CloseButton()); });
  TfrmRefusedSales::ShowList(main_.get());
  ExpectHosted(c);
  EXPECT_NE(list.find("#A-r-2"), std::string::npos) << list;
  EXPECT_NE(list.find("HTTP 400 · payments do not add up"), std::string::npos) << list;
  EXPECT_NE(list.find("HTTP 409 · cartCode already stored"), std::string::npos) << list;
  // Positions in the joined text stand for the order of rows: a smaller one is a row higher up.
  // The refusal of 10:02 must come before that of 10:01.
  EXPECT_LT(list.find("#A-r-2"), list.find("#A-r-1")) << "the latest refusal first: " << list;
}

}  // namespace
}  // namespace varnel
