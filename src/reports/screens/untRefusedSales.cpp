/*
 * Shows the refused sales on a modal card and reads them for it. ShowList fetches the sync summary
 * and the list of refused sales, then hands both to the constructor, which fills the card once
 * through RowText. The total and the rows travel separately because the list is capped at
 * kMaxListed while the title gives the full number.
 */
#include "reports/screens/untRefusedSales.h"

#include <algorithm>
#include <memory>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 480;
constexpr int kSide = 28;

}  // namespace

// Builds the two lines joined by "\n" that the list shows as one item. A blank display number
// falls back to the first 8 characters of the order id, and a blank time is left out along with
// its separator dot. A status of 0 or less counts as no recorded reason.
std::string TfrmRefusedSales::RowText(const TRefusedSale& sale) {
  const std::string number =
      TrimText(sale.DisplayOrderNo).empty() ? sale.OrderId.substr(0, 8) : TrimText(sale.DisplayOrderNo);
  std::string first = "#" + number;
  if (!TrimText(sale.PlacedAt).empty())
    first += " \xC2\xB7 " + TAppClock::FormatTimestampText(sale.PlacedAt, "yyyy-mm-dd hh:nn");
  first += " \xC2\xB7 " + FormatMoneyWithSuffix(sale.TotalAmount);
  std::string why;
  if (sale.HttpStatus <= 0)
    why = UiText("거부 사유가 기록되지 않았습니다.", "No reason was recorded.");
  else
    why = "HTTP " + std::to_string(sale.HttpStatus) + " \xC2\xB7 " +
          (sale.Reason.empty() ? UiText("서버가 사유를 보내지 않았습니다.", "The server gave no reason.")
                               : sale.Reason);
  return first + "\n" + why;
}

TfrmRefusedSales::TfrmRefusedSales(QWidget* owner, const std::vector<TRefusedSale>& sales, int refusedCount)
    : TAppCardDialog(owner) {
  setObjectName("frmRefusedSales");
  SetClientSize(kWidth, kHeight);
  const int w = kWidth - 2 * kSide;
  FTitle = AddLabel(15, true, TitleTextColor());
  FTitle->setObjectName("lblRefusedTitle");
  FTitle->setText(
      ToQ(UiTextFormat("서버가 거부한 매출 %d건", "%d sales refused by the server", {int64_t(refusedCount)})));
  FTitle->setGeometry(kSide, 24, w, 28);
  FHint = AddLabel(10, false, BodyTextColor());
  FHint->setObjectName("lblRefusedHint");
  FHint->setWordWrap(true);
  FHint->setText(ToQ(UiText("백오피스가 이 매출을 받지 않아 서버에 없습니다. 다시 보내지 않으니 영수증 번호와 "
                            "사유를 본사나 고객센터에 알려 주세요.",
                            "The back office did not accept these sales, so they are missing on the server and "
                            "are not sent again. Give their receipt numbers and reasons to your head office or "
                            "support.")));
  FHint->setGeometry(kSide, 58, w, 54);
  FList = new QListWidget(this);
  FList->setObjectName("lstRefusedSales");
  FList->setFont(MakeUiFont(11, false));
  FList->setWordWrap(false);
  FList->setTextElideMode(Qt::ElideRight);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FList->setSelectionMode(QAbstractItemView::NoSelection);
  FList->setFocusPolicy(Qt::NoFocus);
  // Each sale reads as one block of two lines, apart from the next.
  FList->setSpacing(4);
  FList->setAlternatingRowColors(true);
  // The list is 480 - 120 - 92 = 268 high, so it ends at 388, 16 above the close button at 404.
  FList->setGeometry(kSide, 120, w, kHeight - 120 - 92);
  for (const TRefusedSale& s : sales) FList->addItem(ToQ(RowText(s)));
  // With 620 refused and 500 passed in, a 501st row says that the latest 500 are listed.
  if (refusedCount > static_cast<int>(sales.size()))
    FList->addItem(ToQ(UiTextFormat("최근 %d건만 표시합니다.", "Only the latest %d are listed.",
                                    {int64_t(sales.size())})));
  FClose = AddButton(ToQ(UiText("닫기", "Close")), true);
  FClose->setObjectName("btnRefusedClose");
  FClose->setGeometry(kSide, kHeight - 76, w, 48);
  FClose->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
}

void TfrmRefusedSales::ShowList(QWidget* owner) {
  const TSalesSyncSummary summary = TSalesSyncService::GetSyncSummary();
  const std::vector<TRefusedSale> sales = TSalesSyncService::ListRefusedSales(kMaxListed);
  // Summary and list are two separate reads, so the larger count wins. A summary of 2 beside 3
  // listed sales still gives a title of 3.
  auto dialog = std::make_unique<TfrmRefusedSales>(owner, sales,
                                                   std::max(summary.RefusedCount, static_cast<int>(sales.size())));
  dialog->ShowCardModal();
}

}  // namespace varnel
