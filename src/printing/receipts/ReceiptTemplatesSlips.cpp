// The documents beside the receipt: the interim bill, the kitchen and VOID
// tickets, the guest QR slip and the coupon slip.
#include <algorithm>

#include "core/AppClock.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {

// These are the numbers the ESC/POS justification command takes: 0 for left, 1 for centre.
constexpr int kLeft = 0;
constexpr int kCentre = 1;

// A guest-facing text in the slip language, then in English when it reads otherwise.
void WriteWithEnglish(TAppEscPosBuilder& b, const char* korean, const char* english) {
  const std::string text = UiText(korean, english);
  b.WriteLine(text);
  // On an English slip both texts are equal, so the sentence prints once and not twice.
  if (text != english) b.WriteLine(english);
}

// The number is scaled by the coupon's own minor unit and ends in its own currency, while the
// count of decimals shown comes from the store's settings.
std::string CouponAmount(const TIssuedCoupon& coupon, int64_t amount) {
  return FormatMinorUnits(coupon.currency_minor_unit, TStoreContextService::GetCurrencyDisplayDecimals(), amount) +
         CurrencySuffixText(coupon.currency_code);
}

}  // namespace

// The prior payments decide the closing figures. Without any, the order's total is the amount due;
// with some, the total is followed by one line per payment and the balance that is left. That
// amount due then feeds the tip and Pix blocks.
TPrintBytes TReceiptTemplates::BuildInterimBill(const TOrderDraft& order, const TCartLineList& lines,
                                                std::string& previewText,
                                                const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                                const std::string& requestedBy) {
  // The scope has to open before the first UiText call and lasts until the method returns, so the
  // whole bill reads in the receipt language whatever language the screens use.
  TThreadAppLangScope language(TOrderPrintSettingsService::GetReceiptLanguage());
  TReceiptContentSettings settings;
  TOrderPrintSettingsService::GetReceiptContentSettings(settings);
  auto builder = CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();

  if (TOrderPrintSettingsService::GetInterimBillStoreHeaderEnabled()) {
    WriteStoreHeader(b);
    if (!TrimText(settings.ReceiptHeaderText).empty()) b.WriteLine(settings.ReceiptHeaderText);
    b.WriteSeparator(0);
  }
  b.SetAlign(kCentre);
  WriteLargeLine(b, UiText("중간 계산서", "Interim bill"));
  b.FeedLines(1);

  const std::string requester = TrimText(requestedBy);
  const std::string table = TrimText(order.TableName);
  // The large table heading needs both a requester and a table name. With a requester but no table
  // name, WriteTableInfo describes the order instead, and the "Requested by" line below still
  // prints.
  if (!requester.empty() && !table.empty()) {
    WriteLargeLine(b, UiTextTableShownName(table, UiText("테이블", "Table")));
    b.FeedLines(1);
    b.SetAlign(kLeft);
  } else {
    b.SetAlign(kLeft);
    WriteTableInfo(b, order);
  }
  if (!requester.empty()) b.WriteLine(UiText("요청: ", "Requested by: ") + requester);
  b.WriteLeftRight(UiText("일시", "Date/Time"), FormatDateTime("yyyy-mm-dd hh:nn:ss", order.PlacedAt));
  b.WriteLeftRight(UiText("주문번호", "Order No."), DisplayOrderNo(order));
  const std::string note = TrimText(order.RequestNote);
  if (!note.empty()) b.WriteLine(UiText("요청사항: ", "Request: ") + note);

  b.FeedLines(1);
  b.WriteSeparator(0);
  b.SetBold(true);
  b.WriteItemRow(UiText("메뉴명", "Menu Name"), UiText("수량", "Qty"), UiText("금액", "Amount"), false);
  b.SetBold(false);
  b.WriteSeparator(0);
  // The item discounts are gathered while the rows are written and handed to WriteAdjustments
  // afterwards, so the rows have to come before the adjustments.
  int64_t itemDiscountTotal = 0;
  int64_t itemCount = 0;
  WriteItemLines(b, order, lines, false, settings.AlwaysTwoLineItems, itemDiscountTotal, itemCount);
  b.WriteSeparator(0);
  b.WriteLeftRight(UiText("소계", "Subtotal"), FormatOrderAmount(order, order.Totals.Subtotal));
  WriteAdjustments(b, order, itemDiscountTotal, false);

  const int64_t total = order.Totals.Total;
  int64_t due = total;
  // The emphasis goes to the amount still owed: the total when nothing has been paid, otherwise
  // the table balance, with the total above it in normal type.
  if (priorPayments.empty()) {
    b.SetTextSize(false, true);
    b.SetBold(true);
    b.WriteLeftRight(UiText("현재 합계", "Current Total"), FormatOrderAmount(order, total));
  } else {
    b.WriteLeftRight(UiText("현재 합계", "Current Total"), FormatOrderAmount(order, total));
    int64_t paid = 0;
    for (const TTablePriorPaymentEntry& p : priorPayments) {
      b.WriteLeftRight(PriorPaymentLabel(p), "-" + FormatOrderAmount(order, p.Amount));
      paid += p.Amount;
    }
    // Payments above the total leave zero, never a negative balance. A total of 30000 with 10000
    // and 5000 paid leaves 15000; with 35000 paid it leaves 0.
    due = std::max<int64_t>(total - paid, 0);
    b.SetTextSize(false, true);
    b.SetBold(true);
    b.WriteLeftRight(UiText("테이블 잔액", "Table balance"), FormatOrderAmount(order, due));
  }
  // Size and weight stay set in the printer until changed, so both branches rely on this reset
  // before the next blocks are written.
  b.SetTextSize(false, false);
  b.SetBold(false);
  // The tip and Pix blocks get the remaining amount and not the total, so a part-paid table is not
  // asked again for what it has paid.
  WriteSuggestedTip(b, order, false, due);
  WritePixBlock(b, order, due);

  WriteClosing(b, UiText("결제 완료 전 중간 계산서입니다", "This is an intermediate bill before payment is completed."),
               settings.ReceiptFooterText);
  return FinishDocument(b, previewText);
}

// isVoid changes nothing but the heading; the table, order number, note and items are written the
// same way for an order and for its cancellation. No prices are printed.
TPrintBytes TReceiptTemplates::BuildKitchenTicket(const TOrderDraft& order, const TCartLineList& lines,
                                                  std::string& previewText, bool isVoid,
                                                  const std::string& encodingCode) {
  TThreadAppLangScope language(TOrderPrintSettingsService::GetKitchenLanguage());
  // The kitchen ticket makes its own builder because the caller chooses the encoding; the line
  // width is still the receipt's column count.
  TAppEscPosBuilder b(TOrderPrintSettingsService::GetReceiptColumns(), encodingCode);
  b.Initialize();

  b.SetAlign(kCentre);
  b.SetTextSize(false, false);
  b.SetBold(true);
  b.WriteLine(isVoid ? UiText("*** 주방 취소 ***", "*** Kitchen VOID ***")
                     : UiText("*** 주방 주문서 ***", "*** Kitchen Order ***"));
  b.SetBold(false);
  b.FeedLines(1);

  const std::string orderType = TrimText(order.OrderType);
  // Both spellings of the order type lead to the same banner. Other types get no banner and go
  // straight on to the table.
  if (SameTextAscii(orderType, "takeout") || SameTextAscii(orderType, "take_out")) {
    b.SetAlign(kCentre);
    WriteLargeLine(b, UiText("[포장 주문]", "[Takeout Order]"));
    b.FeedLines(1);
  }

  b.SetAlign(kLeft);
  b.SetTextSize(true, true);
  b.SetBold(true);
  WriteTableInfo(b, order);
  b.SetTextSize(false, false);
  b.SetBold(false);

  b.WriteLine(UiText("주문번호: ", "Order No.: ") + DisplayOrderNo(order));
  b.WriteLine(UiText("주문일시: ", "Ordered At: ") + FormatDateTime("yyyy-mm-dd hh:nn:ss", order.PlacedAt));
  const std::string note = TrimText(order.RequestNote);
  if (!note.empty()) b.WriteLine(UiText("요청사항: ", "Request: ") + note);
  b.WriteSeparator(0);
  b.FeedLines(1);

  // The pass ends in normal size, so the large size has to be set again for the next item. Options
  // keep the large size but lose the bold: a line of 2 prints "2 X " and its label in bold, then "
  // + " and the option's name. The entries are dereferenced without a test, so none may be null.
  for (const auto& line : lines) {
    b.SetTextSize(true, true);
    b.SetBold(true);
    b.WriteLine(FormatSafe("%d X %s", {line->Quantity, LineLabel(*line)}));
    b.SetBold(false);
    for (const TCartLineOption& option : line->Options) b.WriteLine("  + " + option.OptionItemName);
    b.SetTextSize(false, false);
    b.FeedLines(1);
  }
  b.WriteSeparator(0);
  b.FeedAndCut();
  return FinishDocument(b, previewText);
}

TPrintBytes TReceiptTemplates::BuildGuestQrSlip(const std::string& tableName, const std::string& qrText,
                                                const std::string& validUntil, std::string& previewText) {
  TThreadAppLangScope language(TOrderPrintSettingsService::GetGuestQrSlipLanguage());
  auto builder = CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();
  WriteStoreHeader(b);
  b.WriteSeparator(0);

  const std::string table = TrimText(tableName);
  const std::string title = UiText("QR 주문", "QR ORDER");
  const std::string tableWord = UiText("테이블", "Table");
  b.SetAlign(kCentre);
  b.SetTextSize(true, true);
  b.SetBold(true);
  b.WriteLine(title);
  b.WriteLine(UiTextTableShownName(table, tableWord));
  b.SetTextSize(false, false);
  // The English title is added when either word differs from English, which leaves it out on an
  // English slip. It prints in normal size but still bold, as bold is switched off after it.
  if (title != "QR ORDER" || tableWord != "Table") b.WriteLine("QR ORDER - " + UiTextTableShownName(table, "Table"));
  b.SetBold(false);
  b.FeedLines(1);

  WriteWithEnglish(b, "휴대폰으로 QR을 찍어 메뉴를 추가로 주문하세요.",
                   "Scan the QR with your phone to order more items.");
  WriteWithEnglish(b, "결제는 카운터에서 합니다.", "Pay at the counter.");
  b.FeedLines(1);
  b.WriteQrCode(qrText, 6);
  b.FeedLines(1);
  WriteWithEnglish(b, "이 QR은 이 테이블의 지금 주문에만 쓸 수 있습니다.",
                   "This QR works only for this table's current order.");
  WriteWithEnglish(b, "결제하거나 테이블을 옮기면 쓸 수 없습니다.", "It stops working after payment or a table move.");

  const std::string until = TrimText(validUntil);
  // The text is printed as the caller wrote it, without parsing. A blank one drops the whole line.
  if (!until.empty()) {
    const std::string label = UiText("사용 가능", "Valid until");
    // With "22:00" an English slip reads "Valid until: 22:00"; in another language the translated
    // label comes first, followed by " / Valid until: 22:00".
    b.WriteLine(label + (label != "Valid until" ? " / Valid until: " : ": ") + until);
  }
  b.FeedLines(2);
  b.FeedAndCut();
  return FinishDocument(b, previewText);
}

// No language scope is opened here, unlike in the other three documents, so the texts follow
// whatever language is in force for the caller.
TPrintBytes TReceiptTemplates::BuildCouponSlip(const TIssuedCoupon& coupon, std::string& previewText,
                                               const std::string& subtitle) {
  auto builder = CreateReceiptBuilder();
  TAppEscPosBuilder& b = *builder;
  b.Initialize();
  WriteDocumentHead(b, UiText("쿠 폰", "COUPON"));
  const std::string sub = TrimText(subtitle);
  if (!sub.empty()) b.WriteLine(sub);
  b.FeedLines(1);
  b.SetAlign(kLeft);

  const std::string discount = UiText("할인", "Discount") + ": ";
  // Every kind other than percent is printed as a fixed amount.
  if (CouponDiscountKind(coupon.discount_kind) == dkPercent) {
    b.WriteLine(discount + std::to_string(coupon.discount_percent) + "%");
    // The cap belongs to percent coupons and is left out at zero: 10 percent with no cap prints
    // just "Discount: 10%".
    if (coupon.max_discount_amount_minor > 0)
      b.WriteLine(UiText("최대 할인", "Max discount") + ": " + CouponAmount(coupon, coupon.max_discount_amount_minor));
  } else {
    b.WriteLine(discount + CouponAmount(coupon, coupon.discount_amount_minor));
  }
  // Only the date of the expiry is shown; its time of day is not on the slip.
  b.WriteLine(UiText("유효기간", "Valid until") + ": " + TAppClock::FormatTimestampText(coupon.expires_at, "yyyy-mm-dd"));
  // A minimum of zero means no condition, so no line is printed for it.
  if (coupon.min_order_amount_minor > 0)
    b.WriteLine(UiText("최소 주문", "Min. order") + ": " + CouponAmount(coupon, coupon.min_order_amount_minor));

  b.WriteSeparator(0);
  b.SetAlign(kCentre);
  b.WriteLine(UiText("QR을 스캔하거나 아래 코드를 입력하세요.", "Scan the QR or enter the code below."));
  b.FeedLines(1);
  // The QR carries qr_payload while the large text below is coupon_code. They are separate fields,
  // and the slip offers both so that a coupon can be typed where it cannot be scanned.
  b.WriteQrCode(coupon.qr_payload, 4);
  b.FeedLines(1);
  WriteLargeLine(b, coupon.coupon_code);
  b.FeedLines(2);
  b.FeedAndCut();
  return FinishDocument(b, previewText);
}

}  // namespace varnel
